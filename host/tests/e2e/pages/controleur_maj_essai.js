// The stand-in page's update controller in the real web view: it lets go of the offers it no
// longer needs, and shows the host's text when installing is not available here.
(function () {
  var hote = window.hote;
  var section = document.getElementById("mise-a-jour");
  var etat = document.getElementById("mise-a-jour-etat");

  function jusqua(condition, quoi, delai) {
    var fin = Date.now() + (delai || 20000);
    return (function suivant() {
      return Promise.resolve(condition()).then(function (v) {
        if (v) return v;
        if (Date.now() > fin) throw new Error("still waiting for " + quoi);
        return attendre(50).then(suivant);
      });
    })();
  }

  essai("les offres depassees sont liberees", function () {
    return jusqua(function () { return !section.hidden; }, "the banner").then(function () {
      // Several checks later, each one answering a new offer.
      return attendre(2000);
    }).then(function () {
      return jusqua(function () {
        return hote.invoke("essai_nombre_objets").then(function (n) { return n === 1; });
      }, "one object kept", 5000);
    });
  });

  essai("installation indisponible: le texte de l'hote tel quel", function () {
    document.getElementById("mise-a-jour-installer").click();
    return jusqua(function () { return etat.dataset.etat === "erreur"; }, "the error").then(function () {
      console.log("ETAT " + etat.textContent);
      egal(etat.textContent, "Installing updates is not available on this system");
    });
  });

  lancerEssais();
})();
