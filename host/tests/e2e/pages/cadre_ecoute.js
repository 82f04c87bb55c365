// Runs in a frame of the page's own origin (srcdoc): listens to an event, says it is ready, and
// hands the parent what it receives after changing it.
(function () {
  var pont = window.__HOTE_BUREAU__;
  var gestionnaire = pont.transformCallback(function (e) {
    e.payload.n = "change par le cadre";
    parent.postMessage({ cadre: "ecoute", evenement: e.event, payload: e.payload }, "*");
  });
  pont.invoke("plugin:event|listen", { event: "essai-cadre-local", target: { kind: "Any" }, handler: gestionnaire })
    .then(function () { parent.postMessage({ cadre: "ecoute", pret: true }, "*"); });
})();
