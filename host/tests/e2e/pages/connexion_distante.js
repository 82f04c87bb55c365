// A sign-in that a link takes away from the page: subscribe, start a listener, announce its port,
// then leave for a page of another origin (the test serves it on loopback; its port is in the
// query) before the browser comes back.
(function () {
  var hote = window.hote;
  var serveur = new URLSearchParams(location.search).get("serveur");
  hote.listen("oauth-retour", function (e) { console.log("LOCAL RECU " + JSON.stringify(e.payload)); })
    .then(function () { return hote.invoke("demarrer_ecoute_oauth"); })
    .then(function (port) {
      console.log("PORT distante " + port);
      window.location.href = "http://127.0.0.1:" + serveur + "/";
    }, function (e) { console.log("ECHEC " + e); });
})();
