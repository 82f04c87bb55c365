// The stand-in page's update controller when the manifest publishes no package for this system:
// it says so, rather than reporting a failure of the update.
(function () {
  var section = document.getElementById("mise-a-jour");
  var etat = document.getElementById("mise-a-jour-etat");
  var bouton = document.getElementById("mise-a-jour-installer");

  essai("aucun paquet publie pour ce systeme", function () {
    var fin = Date.now() + 20000;
    return (function suivant() {
      if (etat.textContent) return Promise.resolve();
      if (Date.now() > fin) return Promise.reject(new Error("nothing shown"));
      return attendre(50).then(suivant);
    })().then(function () {
      console.log("ETAT " + etat.dataset.etat + " " + etat.textContent);
      egal(etat.textContent, "Aucune mise \u00e0 jour n\u2019est publi\u00e9e pour ce syst\u00e8me.");
      egal(etat.dataset.etat, "sans-publication");
      egal(section.hidden, false);
      egal(bouton.hidden, true);
    });
  });

  lancerEssais();
})();
