// The updater as the page drives it, against the tests' HTTPS server. The test changes the
// manifest on the server when it reads an "ETAPE" line; the page asks again until the answer
// shows the change.
(function () {
  var hote = window.hote;
  var offre = null;

  function verifier() { return hote.invoke("plugin:updater|check"); }

  function verifierJusqua(condition, quoi) {
    var fin = Date.now() + 20000;
    return (function suivant() {
      return verifier().then(function (r) {
        if (condition(r)) return r;
        if (Date.now() > fin) throw new Error("still " + JSON.stringify(r) + ", waiting for " + quoi);
        return attendre(150).then(suivant);
      });
    })();
  }

  // Starts download_and_install; every channel message is logged under the label and kept.
  function installer(rid, etiquette, evenements) {
    var canal = new hote.Channel(function (message) {
      evenements.push(message);
      console.log("EVENEMENT " + etiquette + " " + JSON.stringify(message));
    });
    return hote.invoke("plugin:updater|download_and_install", { rid: rid, onEvent: canal });
  }

  // The answer and the channel's messages travel by different roads: the messages may still be
  // on their way when the answer arrives.
  function jusquaFinished(evenements) {
    var fin = Date.now() + 10000;
    return (function suivant() {
      if (evenements.length && evenements[evenements.length - 1].event === "Finished") return evenements;
      if (Date.now() > fin) throw new Error("no Finished: " + JSON.stringify(evenements));
      return attendre(50).then(suivant);
    })();
  }

  function genres(evenements) {
    var g = [];
    evenements.forEach(function (m) {
      if (!g.length || g[g.length - 1] !== m.event) g.push(m.event);
    });
    return g;
  }

  essai("check: une version plus recente", function () {
    return verifier().then(function (r) {
      console.log("METADONNEES " + JSON.stringify(r));
      egal(Object.keys(r), ["rid", "currentVersion", "version", "date", "body", "rawJson"], "members in order");
      egal(typeof r.rid, "number");
      offre = r;
    });
  });

  essai("download_and_install: signature refusee, l'hote continue", function () {
    var evenements = [];
    return rejet(installer(offre.rid, "refus", evenements)).then(function (erreur) {
      document.getElementById("erreur").textContent = erreur;
      console.log("ERREUR " + erreur);
      return jusquaFinished(evenements);
    }).then(function () {
      egal(genres(evenements), ["Started", "Progress", "Finished"]);
      // The host is still there, and the found update can be tried again.
      return hote.invoke("plugin:app|version");
    }).then(function (version) {
      egal(version, "1.5.27");
      return rejet(installer(offre.rid, "second", []));
    }).then(function (erreur) {
      egal(erreur, document.getElementById("erreur").textContent);
    });
  });

  essai("check: la meme version donne null", function () {
    console.log("ETAPE meme-version");
    return verifierJusqua(function (r) { return r === null; }, "null");
  });

  // The packages are Windows installers: here the install step says so, and the host stays.
  essai("download_and_install: installation indisponible, l'hote continue", function () {
    console.log("ETAPE paquet-valide");
    return verifierJusqua(function (r) { return r !== null; }, "an update").then(function (r) {
      var evenements = [];
      return rejet(installer(r.rid, "installation", evenements)).then(function (erreur) {
        console.log("REPONSE erreur " + erreur);
        return jusquaFinished(evenements);
      });
    }).then(function () {
      return hote.invoke("plugin:app|version");
    }).then(function (version) {
      egal(version, "1.5.27");
    });
  });

  lancerEssais();
})();
