(function () {
  'use strict';
  // Opens the user's downloads folder in the file manager: the host finds the folder, then
  // hands it to the system within the opener's scope.
  var bouton = document.getElementById('ouvrir-telechargements');
  var resultat = document.getElementById('ouverture-resultat');
  var pont = window.__HOTE_BUREAU__;

  function afficher(etat, texte) {
    resultat.dataset.etat = etat;
    resultat.textContent = texte;
  }

  if (!pont) {
    bouton.disabled = true;
    afficher('indisponible', 'Ouverture indisponible hors de l\u2019application.');
    return;
  }

  bouton.addEventListener('click', function () {
    bouton.disabled = true;
    pont.invoke('plugin:path|resolve_directory', { directory: 7 })
      .then(function (dossier) {
        return pont.invoke('plugin:opener|open_path', { path: dossier }).then(function () {
          afficher('ouvert', 'Dossier ouvert : ' + dossier);
        });
      })
      .catch(function (erreur) {
        afficher('erreur', '\u00c9chec de l\u2019ouverture : ' + String(erreur));
      })
      .then(function () {
        bouton.disabled = false;
      });
  });
})();
