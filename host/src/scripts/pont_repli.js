// Fallback transport: hands one text to the host through the web view's message channel. Used only
// after a command request has failed in this document.
(function () {
  var canal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.hoteBureau;
  if (!canal) return;
  var poster = canal.postMessage.bind(canal);
  Object.defineProperty(window, "__HOTE_BUREAU_REPLI__", {
    value: Object.freeze({ postMessage: function (texte) { poster(texte); } })
  });
})();
