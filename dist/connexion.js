(function () {
  'use strict';
  // The page's side of the desktop sign-in: listen for the host's return event, start a loopback
  // listener, show its address, then take the first return or give up after five minutes.
  var EVENEMENT = 'oauth-retour';
  var DELAI_MS = 300000;

  var bouton = document.getElementById('connexion-demarrer');
  var adresse = document.getElementById('connexion-adresse');
  var resultat = document.getElementById('connexion-resultat');
  var pont = window.__HOTE_BUREAU__;

  function afficher(etat, texte) {
    resultat.dataset.etat = etat;
    resultat.textContent = texte;
  }

  if (!pont) {
    bouton.disabled = true;
    afficher('indisponible', 'Connexion de bureau indisponible hors de l\u2019application.');
    return;
  }

  // Subscribes the handler; resolves with the function that unsubscribes it.
  bouton.addEventListener('click', function () {
    var fini = false;
    var desabonner = null;
    var minuterie = null;

    function terminer(etat, texte) {
      if (fini) return;
      fini = true;
      clearTimeout(minuterie);
      if (desabonner) desabonner().catch(function () {});
      afficher(etat, texte);
      bouton.disabled = false;
    }

    bouton.disabled = true;
    adresse.textContent = '';
    afficher('attente', 'En attente du retour\u2026');

    window.hote.listen(EVENEMENT, function (evenement) {
      terminer('recu', evenement.payload);
    })
      .then(function (arret) {
        desabonner = arret;
        return pont.invoke('demarrer_ecoute_oauth');
      })
      .then(function (port) {
        var retour = 'http://127.0.0.1:' + port + '/retour';
        adresse.textContent = retour;
        minuterie = setTimeout(function () {
          terminer('delai', 'Aucun retour re\u00e7u dans le d\u00e9lai.');
        }, DELAI_MS);
        // The application would open Google's consent page with this return address; the
        // stand-in page opens the address itself, so the browser's visit completes the road.
        pont.invoke('plugin:opener|open_url', { url: retour }).catch(function () {
          afficher('attente', 'Ouvrez cette adresse dans votre navigateur\u00a0: ' + retour);
        });
      })
      .catch(function (erreur) {
        terminer('erreur', String(erreur));
      });
  });
})();
