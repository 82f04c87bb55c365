// The page asks for a restart once an update is installed; the answer may never arrive.
(function () {
  window.hote.invoke("plugin:process|restart").then(function (v) {
    console.log("REPONSE " + JSON.stringify(v));
  }, function (e) {
    console.log("ECHEC " + e);
  });
})();
