// A download name holding a control character is lost inside the web engine before the host
// hears of the download. Names given to links reach the engine with "_" in place of each such
// character, as the host would write them: set as a property, or, on a link of the document,
// as an attribute read when the link is followed.
(function () {
  function nettoyer(nom) { return String(nom).replace(/[\u0000-\u001F\u007F-\u009F]/g, "_"); }

  [window.HTMLAnchorElement, window.HTMLAreaElement].forEach(function (Type) {
    var d = Type && Object.getOwnPropertyDescriptor(Type.prototype, "download");
    if (!d || !d.set || !d.configurable) return;
    Object.defineProperty(Type.prototype, "download", {
      configurable: true,
      enumerable: d.enumerable,
      get: d.get,
      set: function (nom) { d.set.call(this, nettoyer(nom)); }
    });
  });

  window.addEventListener("click", function (evenement) {
    var chemin = typeof evenement.composedPath === "function" ? evenement.composedPath() : [];
    for (var i = 0; i < chemin.length; i++) {
      var noeud = chemin[i];
      if (noeud && typeof noeud.hasAttribute === "function" && noeud.hasAttribute("download") &&
          /^(A|AREA)$/i.test(noeud.nodeName)) {
        var nom = noeud.getAttribute("download"), propre = nettoyer(nom);
        if (propre !== nom) noeud.setAttribute("download", propre);
        return;
      }
    }
  }, true);
})();
