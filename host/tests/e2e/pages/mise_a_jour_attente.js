// Update checks against a server that never answers, while the page goes on with everything
// else: assets, events and the opener must answer as if no check were under way.
(function () {
  var hote = window.hote;
  var LIMITE_MS = 10000;  // a call still unanswered by then is held by the checks

  // Resolves as `promesse` does, logs how long it took, fails when it is held.
  function aTemps(promesse, quoi) {
    var debut = performance.now();
    return new Promise(function (resoudre, rejeter) {
      var minuterie = setTimeout(function () { rejeter(new Error(quoi + " held for " + LIMITE_MS + " ms")); }, LIMITE_MS);
      promesse.then(function (v) {
        clearTimeout(minuterie);
        console.log("LATENCE " + quoi + " " + (performance.now() - debut).toFixed(1));
        resoudre(v);
      }, function (e) {
        clearTimeout(minuterie);
        rejeter(e);
      });
    });
  }

  essai("huit verifications en attente, le reste repond", function () {
    var reglees = 0;
    for (var i = 0; i < 8; i++) {
      hote.invoke("plugin:updater|check").then(function () { reglees++; }, function () { reglees++; });
    }
    var livre;
    var livraison = new Promise(function (r) { livre = r; });
    return attendre(500).then(function () {
      var ressources = [];
      for (var k = 0; k < 4; k++) {
        ressources.push(aTemps(fetch("/essais.js", { cache: "no-store" }).then(function (r) {
          egal(r.status, 200);
          return r.text();
        }), "ressource"));
      }
      return Promise.all(ressources);
    }).then(function () {
      return aTemps(hote.listen("essai-attente", function (e) { livre(e.payload); }), "listen");
    }).then(function () {
      return aTemps(hote.emit("essai-attente", { n: 1 }), "emit");
    }).then(function () {
      return aTemps(livraison, "livraison");
    }).then(function (charge) {
      egal(charge, { n: 1 });
      return aTemps(hote.invoke("plugin:opener|open_url", { url: "https://exemple.test/attente" }), "open_url");
    }).then(function (v) {
      egal(v, null);
      egal(reglees, 0, "checks answered while the server is silent");
    });
  });

  lancerEssais();
})();
