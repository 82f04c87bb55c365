// The page left for a moment: it listens to the same event too, then goes back.
(function () {
  window.hote.listen("essai-retour", function () {}).then(function () {
    setTimeout(function () { history.back(); }, 100);
  });
})();
