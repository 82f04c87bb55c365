// Logs the host's drag-and-drop window events; the page keeps itself when a file is dropped on it.
(function () {
  ["dragover", "drop"].forEach(function (type) {
    document.addEventListener(type, function (e) { e.preventDefault(); });
  });
  var noms = ["drag-enter", "drag-over", "drag-drop", "drag-leave"];
  Promise.all(noms.map(function (nom) {
    return window.hote.listen("hote-bureau://" + nom, function (e) {
      console.log("GLISSER " + JSON.stringify({ event: e.event, payload: e.payload }));
    });
  })).then(function () { console.log("ECOUTE"); }, function (e) { console.log("ECHEC " + e); });
})();
