// Documents that listened and went away, reloaded or left for the next one, leave no listener
// with the host: the last document watches which listener ids a delivery looks up in its record
// and finds none.
(function () {
  var hote = window.hote;
  var n = +(sessionStorage.getItem("borne_ecouteurs") || 0);
  var resultat = function (detail) {
    sessionStorage.removeItem("borne_ecouteurs");
    console.log("RESULTAT ecouteurs des documents partis => " + detail);
    console.log("FIN");
  };
  if (n < 6) {
    sessionStorage.setItem("borne_ecouteurs", n + 1);
    hote.listen("essai-borne", function () {}).then(function () {
      if (n % 2) location.reload();
      else location.href = "/borne_ecouteurs.html?" + n;
    }, function (e) { resultat("echec " + e); });
    return;
  }
  var vus = [];
  window.__HOTE_BUREAU_ECOUTEURS__["essai-borne"] = new Proxy({}, {
    get: function (cible, cle) { if (typeof cle === "string") vus.push(cle); return undefined; }
  });
  hote.emit("essai-borne", 1).then(function () { return new Promise(function (r) { setTimeout(r, 500); }); })
    .then(function () { resultat(vus.length === 0 ? "ok" : "echec ids still delivered: " + vus.join(",")); },
          function (e) { resultat("echec " + e); });
})();
