// Runs inside a sandboxed frame (an opaque origin): every call must fail.
window.__HOTE_BUREAU__.invoke("demarrer_ecoute_oauth").then(function (v) {
  parent.postMessage({ resultat: "resolu", valeur: v }, "*");
}, function (e) {
  parent.postMessage({ resultat: "rejete", valeur: String(e) }, "*");
});
