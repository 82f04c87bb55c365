// Runs in a frame of the page's own origin (srcdoc): its calls are the page's own.
window.__HOTE_BUREAU__.invoke("faire_autre_chose").then(function (v) {
  parent.postMessage({ cadre: "local", resultat: "resolu " + JSON.stringify(v) }, "*");
}, function (e) {
  parent.postMessage({ cadre: "local", resultat: String(e) }, "*");
});
