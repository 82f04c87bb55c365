// The desktop sign-in as the page drives it: subscribe, start a listener, announce its port (the
// test plays the browser that comes back to it), take the events, unsubscribe.
(function () {
  var hote = window.hote;

  function ecouter() {
    var recus = [];
    return hote.listen("oauth-retour", function (e) { recus.push(e.payload); }).then(function (arret) {
      return { recus: recus, arret: arret };
    });
  }

  function attendreEvenements(recus, nombre) {
    var fin = Date.now() + 30000;
    return new Promise(function (resoudre, rejeter) {
      (function verifier() {
        if (recus.length >= nombre) resoudre();
        else if (Date.now() > fin) rejeter(new Error("events received: " + JSON.stringify(recus)));
        else setTimeout(verifier, 20);
      })();
    });
  }

  // One listener, one return; the event comes after the browser has its page, and only once.
  function retour(nom) {
    return ecouter().then(function (e) {
      return hote.invoke("demarrer_ecoute_oauth").then(function (port) {
        egal(Number.isInteger(port) && port > 0 && port < 65536, true, "port " + port);
        console.log("PORT " + nom + " " + port);
        return attendreEvenements(e.recus, 1);
      }).then(function () { return attendre(500); }).then(function () {
        console.log("RECU " + nom + " " + JSON.stringify(e.recus));
        return e.arret().then(function () { return e.recus; });
      });
    });
  }

  essai("retour: la requete telle quelle, une seule fois", function () {
    return retour("simple").then(function (recus) { egal(recus, ["code=a%20b&state=x"]); });
  });

  essai("retour: guillemets, barre oblique inverse et UTF-8 intacts", function () {
    return retour("guillemets").then(function (recus) { egal(recus, ["q=\"a\\b\"&r='c'&s=é\\u0041"]); });
  });

  essai("deux appels, deux ports, deux evenements", function () {
    return ecouter().then(function (e) {
      return Promise.all([hote.invoke("demarrer_ecoute_oauth"), hote.invoke("demarrer_ecoute_oauth")])
        .then(function (ports) {
          egal(ports[0] !== ports[1], true, "distinct ports " + ports);
          console.log("PORTS " + ports.join(" "));
          return attendreEvenements(e.recus, 2);
        }).then(function () { return attendre(500); }).then(function () {
          egal(e.recus.slice().sort(), ["n=1", "n=2"]);
          return e.arret();
        });
    });
  });

  lancerEssais();
})();
