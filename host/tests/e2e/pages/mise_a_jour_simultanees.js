// Ten update checks held by a server that sends its head and then nothing: the other update
// commands still answer, one that needs no network at once and one with a time limit when it
// runs out.
(function () {
  var hote = window.hote;
  var GARDE_MS = 10000;  // an answer still missing by then waits for the held checks

  function chrono(promesse, quoi) {
    var debut = performance.now();
    var minuterie;
    var garde = new Promise(function (_, rejeter) {
      minuterie = setTimeout(function () { rejeter(new Error(quoi + " held for " + GARDE_MS + " ms")); }, GARDE_MS);
    });
    var mesuree = promesse.then(function (v) { return { ok: true, valeur: v }; },
                                function (e) { return { ok: false, valeur: e }; }).then(function (r) {
      clearTimeout(minuterie);
      console.log("LATENCE " + quoi + " " + (performance.now() - debut).toFixed(1));
      return r;
    });
    return Promise.race([mesuree, garde]);
  }

  var reglees = 0;
  essai("dix verifications en attente, les autres commandes de mise a jour repondent", function () {
    for (var i = 0; i < 10; i++) {
      hote.invoke("plugin:updater|check").then(function () { reglees++; }, function () { reglees++; });
    }
    return attendre(500).then(function () {
      var canal = new hote.Channel(function () {});
      return chrono(hote.invoke("plugin:updater|download", { rid: 77, onEvent: canal }), "sans_reseau");
    }).then(function (r) {
      egal(r, { ok: false, valeur: "The resource id 77 is invalid." });
      egal(reglees, 0, "checks answered");
      return chrono(hote.invoke("plugin:updater|check", { timeout: 1500 }), "delai_1500");
    }).then(function (r) {
      egal(r.ok, false);
      if (String(r.valeur).indexOf("error sending request for url (") !== 0) throw new Error("got " + r.valeur);
      egal(reglees, 0, "checks answered");
      console.log("EN VOL");
    });
  });

  lancerEssais();
})();
