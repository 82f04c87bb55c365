// Runs in a sandboxed frame (an opaque origin) that adds a policy refusing the command scheme to
// itself, so every call it makes goes to the fallback channel: each must be refused, and none may
// run.
(function () {
  var pont = window.__HOTE_BUREAU__;
  var politique = document.createElement("meta");
  politique.httpEquiv = "Content-Security-Policy";
  politique.content = "connect-src 'none'";
  document.head.appendChild(politique);
  function essayer(cmd, args) {
    return new Promise(function (resoudre) {
      pont.invoke(cmd, args).then(function (v) { resoudre("resolu " + JSON.stringify(v)); },
                                  function (e) { resoudre("rejete " + e); });
      setTimeout(function () { resoudre("sans reponse"); }, 4000);
    });
  }
  // A message forged straight onto the channel, with no key.
  try {
    window.webkit.messageHandlers.hoteBureau.postMessage(JSON.stringify({
      cmd: "plugin:event|emit", callback: 1, error: 2,
      payload: { event: "essai-cadre", payload: "forge" }, cle: ""
    }));
  } catch (e) {}
  Promise.all([
    essayer("plugin:event|emit", { event: "essai-cadre", payload: "cadre" }),
    essayer("demarrer_ecoute_oauth", {}),
    essayer("plugin:path|resolve_directory", { directory: 1 })
  ]).then(function (r) { parent.postMessage({ cadre: "repli", resultats: r }, "*"); });
})();
