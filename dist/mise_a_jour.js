(function () {
  'use strict';
  // The page's update controller: asks the host for an update 5 s after it starts watching,
  // then every 6 h; shows a banner when one is offered and, on request, has the host download
  // and install it while the progress is shown as a percentage.
  var PREMIERE_VERIFICATION_MS = 5000;
  var INTERVALLE_MS = 6 * 60 * 60 * 1000;

  // Error texts of the host sorted by substrings, case-insensitively; the first group wins.
  var GROUPES_ERREUR = [
    { motifs: ['signature', 'pubkey', 'public key'],
      message: 'La signature de la mise \u00e0 jour n\u2019a pas pu \u00eatre v\u00e9rifi\u00e9e.' },
    { motifs: ['network', 'fetch', 'timeout', 'dns', 'connect', 'sending request'],
      message: 'Impossible de joindre le serveur de mise \u00e0 jour. V\u00e9rifiez votre connexion.' },
    { motifs: ['404', 'not found'],
      message: 'La mise \u00e0 jour est introuvable sur le serveur.' },
    { motifs: ['permission', 'denied', 'access'],
      message: 'Droits insuffisants pour installer la mise \u00e0 jour.' }
  ];
  var ERREUR_INCONNUE = 'Erreur inconnue pendant la mise \u00e0 jour.';
  // Texts of the host meant to be read as they are: no group says it better.
  var TEXTES_TELS_QUELS = ['not available on this system'];
  // The manifest was read but holds no package for this system: nothing is published for it,
  // which is no failure of the update.
  var MARQUE_SANS_PAQUET = 'in the response `platforms` object';
  var AUCUNE_PUBLICATION = 'Aucune mise \u00e0 jour n\u2019est publi\u00e9e pour ce syst\u00e8me.';

  var section = document.getElementById('mise-a-jour');
  var annonce = document.getElementById('mise-a-jour-annonce');
  var bouton = document.getElementById('mise-a-jour-installer');
  var etat = document.getElementById('mise-a-jour-etat');
  var pont = window.__HOTE_BUREAU__;
  if (!pont) return;  // in an ordinary browser there is nothing to update

  var offre = null;
  var installation = false;

  function messageErreur(erreur) {
    var texte = String(erreur).toLowerCase();
    for (var k = 0; k < TEXTES_TELS_QUELS.length; k++) {
      if (texte.indexOf(TEXTES_TELS_QUELS[k]) !== -1) return String(erreur);
    }
    for (var i = 0; i < GROUPES_ERREUR.length; i++) {
      var groupe = GROUPES_ERREUR[i];
      for (var j = 0; j < groupe.motifs.length; j++) {
        if (texte.indexOf(groupe.motifs[j]) !== -1) return groupe.message;
      }
    }
    return ERREUR_INCONNUE;
  }

  function afficherEtat(code, texte) {
    etat.dataset.etat = code;
    etat.textContent = texte;
  }

  function afficherErreur(erreur) {
    section.hidden = false;
    afficherEtat('erreur', messageErreur(erreur));
  }

  // The host keeps each offer until the page lets it go; only the latest one is of use.
  function liberer(ancienne) {
    if (ancienne && (!offre || offre.rid !== ancienne.rid)) {
      pont.invoke('plugin:resources|close', { rid: ancienne.rid }).catch(function () {});
    }
  }

  function verifier() {
    if (installation) return;
    pont.invoke('plugin:updater|check', {}).then(function (metadonnees) {
      if (installation) {
        if (metadonnees) pont.invoke('plugin:resources|close', { rid: metadonnees.rid }).catch(function () {});
        return;
      }
      var ancienne = offre;
      offre = metadonnees;
      liberer(ancienne);
      if (!metadonnees) {
        section.hidden = true;
        return;
      }
      annonce.textContent = 'La version ' + metadonnees.version + ' est disponible (version actuelle : ' +
        metadonnees.currentVersion + ').' + (metadonnees.body ? ' ' + metadonnees.body : '');
      bouton.hidden = false;
      bouton.disabled = false;
      afficherEtat('disponible', '');
      section.hidden = false;
    }, function (erreur) {
      if (String(erreur).indexOf(MARQUE_SANS_PAQUET) === -1) return afficherErreur(erreur);
      if (installation) return;
      var ancienne = offre;
      offre = null;
      liberer(ancienne);
      annonce.textContent = '';
      bouton.hidden = true;
      section.hidden = false;
      afficherEtat('sans-publication', AUCUNE_PUBLICATION);
    });
  }

  function installer() {
    if (!offre || installation) return;
    installation = true;
    bouton.disabled = true;
    var total = null;
    var recu = 0;
    afficherEtat('telechargement', 'T\u00e9l\u00e9chargement\u2026');
    var onEvent = new window.hote.Channel(function (message) {
      if (message.event === 'Started') {
        total = message.data.contentLength;
      } else if (message.event === 'Progress') {
        recu += message.data.chunkLength;
        var texte = total ? Math.min(100, Math.floor((recu * 100) / total)) + ' %'
                          : (recu / 1048576).toFixed(1).replace('.', ',') + ' Mo';
        afficherEtat('telechargement', 'T\u00e9l\u00e9chargement : ' + texte);
      } else if (message.event === 'Finished') {
        afficherEtat('installation', 'Installation\u2026');
      }
    });
    // Where the host ends itself to let the installer run, this never answers.
    pont.invoke('plugin:updater|download_and_install', { rid: offre.rid, onEvent: onEvent })
      .then(function () {
        afficherEtat('redemarrage', 'Red\u00e9marrage\u2026');
        return pont.invoke('plugin:process|restart', {});
      })
      .catch(function (erreur) {
        installation = false;
        bouton.disabled = false;
        afficherErreur(erreur);
      });
  }

  bouton.addEventListener('click', installer);
  setTimeout(function () {
    verifier();
    setInterval(verifier, INTERVALLE_MS);
  }, PREMIERE_VERIFICATION_MS);
})();
