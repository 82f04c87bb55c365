// The page's client of the desktop host: commands, events and channels. Outside the host (an
// ordinary browser) `hote.estHoteBureau` is false and nothing else is used.
(function () {
  "use strict";
  var pont = window.__HOTE_BUREAU__;

  function invoke(cmd, args, options) {
    if (!pont) return Promise.reject("Velmar host not available");
    return pont.invoke(cmd, args === undefined ? {} : args, options);
  }

  // A page function the host may call many times. Messages are delivered in index order; early
  // ones wait, and the callback is released after the end notice and the last message.
  function Channel(onmessage) {
    var canal = this;
    var prochain = 0;
    var enAttente = new Map();
    var fin = null;
    canal.onmessage = onmessage || function () {};
    canal.id = pont.transformCallback(function (donnees) {
      if (donnees.end) {
        fin = donnees.index;
      } else {
        enAttente.set(donnees.index, donnees.message);
        while (enAttente.has(prochain)) {
          var message = enAttente.get(prochain);
          enAttente.delete(prochain);
          prochain += 1;
          canal.onmessage(message);
        }
      }
      if (fin !== null && prochain === fin) pont.unregisterCallback(canal.id);
    });
  }
  Channel.prototype.toJSON = function () { return "__CHANNEL__:" + this.id; };
  Channel.prototype.__HOTE_BUREAU_VERS_IPC__ = Channel.prototype.toJSON;

  function cible(target) {
    if (target === undefined || target === null) return { kind: "Any" };
    if (typeof target === "string") return { kind: "AnyLabel", label: target };
    return target;
  }

  // Resolves with the function that unsubscribes the handler.
  function listen(evenement, gestionnaire, options) {
    var handler = pont.transformCallback(gestionnaire);
    return invoke("plugin:event|listen", { event: evenement, target: cible(options && options.target), handler: handler })
      .then(function (eventId) {
        return function () { return unlisten(evenement, eventId); };
      }, function (erreur) {
        pont.unregisterCallback(handler);
        throw erreur;
      });
  }

  function unlisten(evenement, eventId) {
    window.__HOTE_BUREAU_EVENEMENTS__.unregisterListener(evenement, eventId);
    return invoke("plugin:event|unlisten", { event: evenement, eventId: eventId });
  }

  function emit(evenement, charge) {
    return invoke("plugin:event|emit", { event: evenement, payload: charge });
  }

  window.hote = Object.freeze({
    estHoteBureau: !!pont || "__HOTE_BUREAU_API__" in window,
    invoke: invoke, listen: listen, unlisten: unlisten, emit: emit, Channel: Channel
  });
})();
