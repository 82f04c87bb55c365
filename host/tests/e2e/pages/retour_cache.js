// Listens, leaves for another local page that comes straight back with history.back(): the web
// view restores this document alive from its back/forward cache, listener records included. An
// event emitted then reaches the listener exactly once.
(function () {
  var hote = window.hote;
  var recus = [];
  var resultat = function (detail) {
    console.log("RESULTAT ecouteur d'un document revenu du cache => " + detail);
    console.log("FIN");
  };
  window.addEventListener("pageshow", function (e) {
    if (!sessionStorage.getItem("retour_cache")) {
      sessionStorage.setItem("retour_cache", "parti");
      hote.listen("essai-retour", function (ev) { recus.push(ev.payload); }).then(function () {
        location.href = "/retour_cache_autre.html";
      }, function (err) { resultat("echec " + err); });
      return;
    }
    sessionStorage.removeItem("retour_cache");
    if (!e.persisted) return resultat("echec the page was loaded again, not restored");
    hote.emit("essai-retour", 1).then(function () { return new Promise(function (r) { setTimeout(r, 500); }); })
      .then(function () { resultat(JSON.stringify(recus) === "[1]" ? "ok" : "echec got " + JSON.stringify(recus)); },
            function (err) { resultat("echec " + err); });
  });
})();
