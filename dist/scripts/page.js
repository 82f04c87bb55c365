(function () {
  'use strict';
  // The host defines its bridge before any script of the page runs.
  var present = typeof window.__HOTE_BUREAU__ !== 'undefined';
  var etat = document.getElementById('etat-pont');
  etat.textContent = 'Pont de l\u2019h\u00f4te : ' + (present ? 'pr\u00e9sent' : 'absent');
  etat.dataset.pont = present ? 'present' : 'absent';
  window.__velmarPageDemarree();
})();
