// Each load of this page listens to an event, has the host emit it and asks for a command: what a
// page loaded again after its web process died must still be able to do.
(function () {
  var hote = window.hote;
  var recu = new Promise(function (resolu) {
    hote.listen("essai-debit", function (e) { resolu(e.payload); }).then(function () {
      return hote.invoke("essai_emettre", { nombre: 1 });
    });
  });
  Promise.all([recu, hote.invoke("plugin:app|version")]).then(function (r) {
    console.log("CHARGEE " + JSON.stringify([performance.timeOrigin, r[0], r[1]]));
    // Still waiting for its answer when the test ends the process.
    return hote.invoke("essai_attendre", { ms: 500 }).then(function () { console.log("ATTENTE FINIE"); });
  }, function (e) {
    console.log("ECHEC " + e);
  });
})();
