// A tiny test runner for the end-to-end pages: each result is one console line read by the harness.
(function () {
  var essais = [];
  window.essai = function (nom, fonction) { essais.push([nom, fonction]); };
  window.egal = function (obtenu, attendu, quoi) {
    var a = JSON.stringify(obtenu), b = JSON.stringify(attendu);
    if (a !== b) throw new Error((quoi ? quoi + ": " : "") + "got " + a + ", expected " + b);
  };
  window.rejet = function (promesse) {
    return promesse.then(function (v) { throw new Error("resolved with " + JSON.stringify(v)); },
                         function (e) { return e; });
  };
  // Halves of an emoji, as cutting a user's text at a fixed length leaves them (JSON.stringify
  // writes each as an escape with no partner), and what the host reads.
  var envoyees = { a: "😀".slice(0, 1) + "x", b: "😀".slice(1), c: "😀", d: "\ud83d\ud83d\ude00" };
  envoyees["\ud83d"] = 1;
  window.essaiMoitiesEmoji = {
    envoyees: envoyees,
    lues: { a: "\ufffdx", b: "\ufffd", c: "😀", d: "\ufffd😀", "\ufffd": 1 }
  };
  window.attendre = function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); };
  window.lancerEssais = function () {
    var suite = Promise.resolve();
    essais.forEach(function (e) {
      suite = suite.then(function () { return e[1](); }).then(function () {
        console.log("RESULTAT " + e[0] + " => ok");
      }, function (erreur) {
        console.log("RESULTAT " + e[0] + " => echec " + (erreur && erreur.stack ? erreur.message : JSON.stringify(erreur)));
      });
    });
    suite.then(function () { console.log("FIN"); });
  };
})();
