Object.defineProperty(window, "__HOTE_BUREAU_EVENEMENTS__", {
  value: Object.freeze({
    unregisterListener: function (evenement, idEvenement) {
      var ecouteurs = window.__HOTE_BUREAU_ECOUTEURS__[evenement];
      var ecouteur = ecouteurs && ecouteurs[idEvenement];
      if (!ecouteur) return;
      window.__HOTE_BUREAU__.unregisterCallback(ecouteur.handlerId);
      delete ecouteurs[idEvenement];
    }
  })
});
