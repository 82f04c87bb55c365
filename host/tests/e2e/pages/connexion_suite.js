// Back on the page after a visit elsewhere: the sign-in works as on a fresh page.
(function () {
  var hote = window.hote;
  essai("retour apres une visite ailleurs", function () {
    var recus = [];
    return hote.listen("oauth-retour", function (e) { recus.push(e.payload); }).then(function (arret) {
      return hote.invoke("demarrer_ecoute_oauth").then(function (port) {
        console.log("PORT suite " + port);
        var fin = Date.now() + 30000;
        return new Promise(function (resoudre, rejeter) {
          (function verifier() {
            if (recus.length) resoudre();
            else if (Date.now() > fin) rejeter(new Error("no event"));
            else setTimeout(verifier, 20);
          })();
        });
      }).then(function () { return attendre(300); }).then(function () {
        egal(recus, ["code=suite&state=s"]);
        return arret();
      });
    });
  });
  lancerEssais();
})();
