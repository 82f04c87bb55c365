// The bridge's core: callbacks, commands and the delivery of host events.
(function () {
  var pont = window.__HOTE_BUREAU__;
  function definir(nom, valeur) { Object.defineProperty(pont, nom, { value: valeur }); }

  definir("modeIpc", Object.freeze({ mode: "postMessage" }));
  definir("ipc", Object.freeze(function (message) { pont.postMessage(message); }));

  definir("convertFileSrc", function (chemin, protocole) {
    return (protocole || "asset") + "://localhost/" + encodeURIComponent(chemin);
  });

  var rappels = new Map();
  definir("callbacks", rappels);

  definir("transformCallback", function (fonction, unique) {
    var id;
    do { id = window.crypto.getRandomValues(new Uint32Array(1))[0]; } while (rappels.has(id));
    rappels.set(id, unique ? function (valeur) { rappels.delete(id); return fonction && fonction(valeur); }
                           : fonction);
    return id;
  });

  definir("unregisterCallback", function (id) { rappels.delete(id); });

  definir("runCallback", function (id, valeur) {
    var rappel = rappels.get(id);
    if (rappel) rappel(valeur);
    else console.warn("[HOTE_BUREAU] Couldn't find callback id " + id + ". This might happen when the app is reloaded while a command is running.");
  });

  var enAttente = [];
  function envoyer(message) {
    if (typeof pont.ipc === "function" && enAttente.length === 0) { pont.ipc(message); return; }
    enAttente.push(message);
    if (enAttente.length > 1) return;
    var minuterie = setInterval(function () {
      if (typeof pont.ipc !== "function") return;
      clearInterval(minuterie);
      var file = enAttente.splice(0);
      file.forEach(function (m) { pont.ipc(m); });
    }, 50);
  }

  definir("invoke", function (cmd, args, options) {
    return new Promise(function (resoudre, rejeter) {
      var succes = pont.transformCallback(function (valeur) { pont.unregisterCallback(echec); resoudre(valeur); }, true);
      var echec = pont.transformCallback(function (valeur) { pont.unregisterCallback(succes); rejeter(valeur); }, true);
      envoyer({ cmd: cmd, callback: succes, error: echec, payload: args === undefined ? {} : args, options: options });
    });
  });

  // Listener records of this document: event name → event id → {target, handlerId}.
  Object.defineProperty(window, "__HOTE_BUREAU_ECOUTEURS__", { value: Object.create(null) });
  // Event records from the host, as JSON texts each followed by its listener ids, handed to this
  // document and to every frame below it that has the bridge, each parsing its own copy. The host
  // calls this only once it has checked that the top document is one of its own pages.
  var lireJson = JSON.parse;
  var signaler = console.error.bind(console);
  Object.defineProperty(window, "__HOTE_BUREAU_DIFFUSER__", {
    value: function (liste) {
      (function parcourir(f) {
        var livrer;
        try { livrer = f.__HOTE_BUREAU_LIVRER__; } catch (e) {}
        if (livrer) {
          for (var j = 0; j < liste.length; j += 2) {
            try { livrer(lireJson(liste[j]), liste[j + 1]); } catch (e) { signaler(e); }
          }
        }
        var n = 0;
        try { n = f.frames.length; } catch (e) {}
        for (var i = 0; i < n; i++) parcourir(f.frames[i]);
      })(window);
    }
  });
  Object.defineProperty(window, "__HOTE_BUREAU_LIVRER__", {
    value: function (evenement, ids) {
      var ecouteurs = window.__HOTE_BUREAU_ECOUTEURS__[evenement.event];
      if (!ecouteurs) return;
      for (var i = 0; i < ids.length; i++) {
        var ecouteur = ecouteurs[ids[i]];
        if (!ecouteur) continue;
        evenement.id = ids[i];
        pont.runCallback(ecouteur.handlerId, evenement);
      }
    }
  });
})();
