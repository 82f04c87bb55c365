// Request transport: every command is a POST to the command scheme. The invoke key stays in this
// closure. Documents of another origin never hold it: their calls are refused by origin alone.
(function () {
  var ORIGINES_LOCALES = __ORIGINES_LOCALES__;
  // A document is judged by its real origin, read here before any script of the page can change
  // it. Its address may say otherwise: a sandboxed frame keeps its creator's address under an
  // origin of its own ("null"), while srcdoc and about:blank frames show no origin in their
  // address and share their parent's.
  var origine = self.origin;
  var locale = false;
  for (var i = 0; i < ORIGINES_LOCALES.length; i++) if (ORIGINES_LOCALES[i] === origine) locale = true;
  var cle = locale ? __CLE__ : "";
  var commandeDonnees = __COMMANDE_DONNEES__;
  var commandeEcouteurs = __COMMANDE_ECOUTEURS__;
  var nomOs = __OS__;
  var pont = window.__HOTE_BUREAU__;
  // Taken before any script of the page runs, so the page cannot watch what is sent.
  var recuperer = window.fetch.bind(window);
  var enTexte = JSON.stringify;
  var avertir = console.warn.bind(console);
  var estVue = ArrayBuffer.isView;
  var Octets = Uint8Array;
  var TableauOctets = Array.from;
  var assigner = Object.assign;
  var repli = window.__HOTE_BUREAU_REPLI__;
  // Where the message channel is the rule, requests carry only the channel-data fetches.
  var repliDeRegle = nomOs === "android";
  var requeteBloquee = false;

  function remplacer(cle_, valeur) {
    if (valeur instanceof Map) return Object.fromEntries(valeur);
    if (valeur instanceof ArrayBuffer) return TableauOctets(new Octets(valeur));
    if (valeur instanceof Octets) return TableauOctets(valeur);
    if (valeur !== null && typeof valeur === "object" && typeof valeur.__HOTE_BUREAU_VERS_IPC__ === "function") {
      return valeur.__HOTE_BUREAU_VERS_IPC__();
    }
    return valeur;
  }

  // A Blob is never sent: it would be serialised like any other object.
  function preparer(charge) {
    if (charge instanceof ArrayBuffer || estVue(charge)) {
      return { corps: charge, type: "application/octet-stream" };
    }
    if (Array.isArray(charge)) return { corps: new Octets(charge), type: "application/octet-stream" };
    return { corps: enTexte(charge, remplacer), type: "application/json" };
  }

  function lire(reponse) {
    var type = (reponse.headers.get("Content-Type") || "").split(",")[0];
    if (type === "application/json") return reponse.json();
    if (type === "text/plain") return reponse.text();
    return reponse.arrayBuffer();
  }

  function parRepli(message) {
    var options = assigner({}, message.options, { customProtocolIpcBlocked: true });
    var texte = enTexte({ cmd: message.cmd, callback: message.callback, error: message.error,
                          payload: message.payload, options: options, cle: cle }, remplacer);
    repli.postMessage(texte);
  }

  function parRequete(message) {
    var prepare = preparer(message.payload);
    var entetes = assigner({}, message.options && message.options.headers, {
      "Content-Type": prepare.type,
      "Hote-Bureau-Callback": "" + message.callback,
      "Hote-Bureau-Error": "" + message.error,
      "Hote-Bureau-Invoke-Key": cle
    });
    recuperer(pont.convertFileSrc(message.cmd, "ipc"), { method: "POST", body: prepare.corps, headers: entetes })
      .then(function (reponse) {
        var id = reponse.headers.get("Hote-Bureau-Reponse") === "ok" ? message.callback : message.error;
        return lire(reponse).then(function (valeur) { pont.runCallback(id, valeur); });
      }, function (erreur) {
        avertir("IPC custom protocol failed, falling back to the message channel: " + erreur);
        // The host refuses every command of a document that holds no key, whatever it is: the
        // call settles with that refusal, and nothing is sent.
        if (!locale) {
          pont.runCallback(message.error, "Command " + message.cmd + " not allowed by ACL");
          return;
        }
        requeteBloquee = true;
        parRepli(message);
      });
  }

  // The host keeps this document's listeners only while the document is shown: it hears on the
  // message channel, which delivers at once even from a page being left, when the document goes
  // (destroyed, or kept in the back/forward cache) and when it comes back from that cache.
  var aEcoute = false;
  var ecoutesEnCours = [];
  function enCours() {
    ecoutesEnCours = ecoutesEnCours.filter(function (e) { return pont.callbacks.has(e.appel); });
    return ecoutesEnCours;
  }
  function avis(charge) {
    repli.postMessage(enTexte({ cmd: commandeEcouteurs, callback: 0, error: 0, payload: charge, cle: cle }));
  }
  function parcourir(fonction) {
    var tous = window.__HOTE_BUREAU_ECOUTEURS__ || {};
    for (var nom in tous) for (var id in tous[nom]) fonction(nom, +id, tous[nom][id]);
  }
  if (locale && repli) {
    window.addEventListener("pagehide", function () {
      if (!aEcoute) return;
      var ids = [];
      parcourir(function (nom, id) { ids.push(id); });
      // Listens not answered yet: the host may come to them after this notice.
      avis({ etat: "quitte", ids: ids, rappels: enCours().map(function (e) { return e.rappel; }) });
    }, true);
    window.addEventListener("pageshow", function (evenement) {
      if (!evenement.persisted || !aEcoute) return;
      var liste = [];
      parcourir(function (nom, id, e) { liste.push({ event: nom, id: id, target: e.target, handler: e.handlerId }); });
      avis({ etat: "revient", ecouteurs: liste });
    }, true);
  }

  Object.defineProperty(pont, "postMessage", {
    value: function (message) {
      if (message.cmd === "plugin:event|listen" && message.payload) {
        aEcoute = true;
        enCours().push({ appel: message.callback, rappel: message.payload.handler });
      }
      if ((requeteBloquee || repliDeRegle) && locale && message.cmd !== commandeDonnees) parRepli(message);
      else parRequete(message);
    }
  });
})();
