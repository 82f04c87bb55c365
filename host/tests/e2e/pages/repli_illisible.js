// A text the host cannot read, posted on the message channel: this page hears of it on its
// console, then leaves for a page of another origin (the test serves it on loopback; its port is
// in the query) that posts the same.
(function () {
  var serveur = new URLSearchParams(location.search).get("serveur");
  var ecrire = console.error;
  var vu = null;
  console.error = function (texte) { vu = String(texte); return ecrire.apply(console, arguments); };
  window.__HOTE_BUREAU_REPLI__.postMessage("{pas du json");
  var fin = Date.now() + 5000;
  (function attendreErreur() {
    if (vu === null && Date.now() < fin) return setTimeout(attendreErreur, 20);
    console.log("RESULTAT erreur dans le document local => " + (vu && vu.indexOf("parse error") !== -1 ? "ok" : "echec " + vu));
    window.location.href = "http://127.0.0.1:" + serveur + "/";
  })();
})();
