// Links meant for a new window (target "_blank", or Ctrl/Shift held) leave the web view and open
// in the system's handler, for the web and mail/telephone schemes only. Any other click is left
// to the web view.
window.addEventListener("click", function (evenement) {
  if (evenement.defaultPrevented || evenement.button !== 0 || evenement.metaKey || evenement.altKey) {
    return;
  }
  var chemin = typeof evenement.composedPath === "function" ? evenement.composedPath() : [];
  var ancre = null;
  for (var i = 0; i < chemin.length; i++) {
    var noeud = chemin[i];
    if (noeud && typeof noeud.nodeName === "string" && noeud.nodeName.toUpperCase() === "A") {
      ancre = noeud;
      break;
    }
  }
  if (!ancre) return;
  // An SVG anchor carries its address as an animated string.
  var adresse = typeof ancre.href === "string" ? ancre.href : ancre.href && ancre.href.baseVal;
  if (!adresse) return;
  if (!(ancre.getAttribute("target") === "_blank" || evenement.ctrlKey || evenement.shiftKey)) {
    return;
  }
  var absolue;
  try {
    absolue = new URL(adresse, document.baseURI);
  } catch (e) {
    return;
  }
  if (["http:", "https:", "mailto:", "tel:"].indexOf(absolue.protocol) === -1) return;
  evenement.preventDefault();
  window.__HOTE_BUREAU__.invoke("plugin:opener|open_url", { url: absolue.href });
});
