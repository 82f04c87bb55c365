// Elements marked as drag regions move the window: one press of the main button starts moving
// it, a double press toggles maximisation. Only the marked element itself counts, so controls
// placed inside a drag region keep their clicks. Refusals and failures have nothing to show.
window.addEventListener("mousedown", function (evenement) {
  if (evenement.button !== 0) return;
  var cible = evenement.target;
  if (!cible || typeof cible.hasAttribute !== "function") return;
  if (!cible.hasAttribute("data-hote-bureau-drag-region")) return;
  var commande;
  if (evenement.detail === 1) {
    commande = "plugin:window|start_dragging";
  } else if (evenement.detail === 2) {
    commande = "plugin:window|internal_toggle_maximize";
  } else {
    return;
  }
  try {
    var appel = window.__HOTE_BUREAU__.invoke(commande);
    if (appel && typeof appel.catch === "function") appel.catch(function () {});
  } catch (e) {}
});
