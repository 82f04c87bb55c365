(function () {
  var pont = window.__HOTE_BUREAU__;
  var hote = window.hote;

  essai("le pont est present et protege", function () {
    egal(hote.estHoteBureau, true);
    egal("__HOTE_BUREAU_API__" in window, false);
    egal(window.hoteBureauActif, true);
    var d = Object.getOwnPropertyDescriptor(window, "__HOTE_BUREAU__");
    egal([d.writable, d.enumerable, d.configurable], [false, false, false]);
    var i = Object.getOwnPropertyDescriptor(pont, "invoke");
    egal([i.writable, i.enumerable, i.configurable], [false, false, false]);
    egal(pont.metadata, { currentWindow: { label: "main" }, currentWebview: { label: "main" } });
    egal(pont.convertFileSrc("plugin:a|b c", "ipc"), "ipc://localhost/plugin%3Aa%7Cb%20c");
    egal(pont.plugins.path, { sep: "/", delimiter: ":" });
  });

  essai("nom nu inconnu", function () {
    return rejet(hote.invoke("faire_autre_chose")).then(function (e) {
      egal(e, "Command faire_autre_chose not found");
    });
  });

  essai("commandes refusees par la liste d'acces", function () {
    return Promise.all([
      rejet(hote.invoke("plugin:window|start_dragging")),
      rejet(hote.invoke("plugin:process|exit", { code: 0 })),
      rejet(hote.invoke("plugin:opener|reveal_item_in_dir", { paths: [] })),
      rejet(hote.invoke("plugin:tray|new", {}))
    ]).then(function (e) {
      egal(e, ["Command plugin:window|start_dragging not allowed by ACL",
               "Command plugin:process|exit not allowed by ACL",
               "Command plugin:opener|reveal_item_in_dir not allowed by ACL",
               "plugin tray not found"]);
    });
  });

  essai("noms d'evenements", function () {
    var bons = ["oauth-retour", "événement", "a/b", "a:b", "a_b", ""];
    return rejet(hote.listen("a b", function () {})).then(function (e) {
      egal(e, "invalid args `event` for command `listen`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
      return Promise.all(bons.map(function (nom) { return hote.listen(nom, function () {}); }));
    }).then(function (arrets) {
      return Promise.all(arrets.map(function (a) { return a(); }));
    });
  });

  essai("unlisten sans eventId", function () {
    return rejet(hote.invoke("plugin:event|unlisten", { event: "x" })).then(function (e) {
      egal(e, "invalid args `eventId` for command `unlisten`: command unlisten missing required key eventId");
    });
  });

  essai("deux ecouteurs, chacun son id, et rien avant l'ecoute", function () {
    var recus = [];
    return hote.emit("essai-double", "avant").then(function () {
      return Promise.all([
        hote.listen("essai-double", function (e) { recus.push(["a", e.id, e.payload, e.event]); }),
        hote.listen("essai-double", function (e) { recus.push(["b", e.id, e.payload, e.event]); })
      ]);
    }).then(function (arrets) {
      return hote.emit("essai-double", { n: 1 }).then(function () { return attendre(200); }).then(function () {
        egal(recus.length, 2, "deliveries");
        egal(recus[0][1] !== recus[1][1], true, "distinct ids");
        egal(recus.map(function (r) { return r[2]; }), [{ n: 1 }, { n: 1 }]);
        egal(recus[0][3], "essai-double");
        return Promise.all(arrets.map(function (a) { return a(); }));
      });
    }).then(function () {
      recus = [];
      return hote.emit("essai-double", 2).then(function () { return attendre(200); });
    }).then(function () { egal(recus, [], "after unlisten"); });
  });

  function canal(tailles) {
    return new Promise(function (resoudre) {
      var recus = [];
      var c = new hote.Channel(function (m) { recus.push(m); });
      hote.invoke("essai_canal", { onEvent: c, tailles: tailles }).then(function () {
        var fin = Date.now() + 5000;
        (function attendreFin() {
          if (!pont.callbacks.has(c.id) || Date.now() > fin) resoudre({ recus: recus, libere: !pont.callbacks.has(c.id) });
          else setTimeout(attendreFin, 20);
        })();
      });
    });
  }

  essai("canal: 8191 et 8192 octets dans l'ordre, puis liberation", function () {
    // Each message is a JSON string of exactly that many bytes, its first character its index.
    return canal([8191, 8192, 10, 100000, 5]).then(function (r) {
      egal(r.recus.map(function (m) { return m.length + 2; }), [8191, 8192, 10, 100000, 5]);
      egal(r.recus.map(function (m) { return m[0]; }), ["0", "1", "2", "3", "4"]);
      egal(r.libere, true, "callback released");
    });
  });

  essai("canal: fin annoncee avant le dernier message recupere", function () {
    return canal([200000]).then(function (r) {
      egal(r.recus.length, 1);
      egal(r.libere, true);
    });
  });

  essai("GET repond 405", function () {
    return fetch("ipc://localhost/faire").then(function (r) {
      egal(r.status, 405);
      return r.text();
    }).then(function (t) { egal(t, "only POST and OPTIONS are allowed"); });
  });

  essai("une mauvaise cle ne recoit aucune reponse", function () {
    var id = pont.transformCallback(function () { throw new Error("answered"); });
    return fetch("ipc://localhost/demarrer_ecoute_oauth", {
      method: "POST", body: "{}",
      headers: { "Content-Type": "application/json", "Hote-Bureau-Callback": "" + id,
                 "Hote-Bureau-Error": "" + id, "Hote-Bureau-Invoke-Key": "00000000000000000000" }
    }).then(function () { throw new Error("the request was answered"); }, function () {
      return attendre(300);
    }).then(function () { pont.unregisterCallback(id); });
  });

  essai("rappel inconnu: un avertissement seulement", function () {
    pont.runCallback(12345, "tard");
  });

  essai("un document d'une autre origine ne peut rien appeler", function () {
    return new Promise(function (resoudre, rejeter) {
      var cadre = document.createElement("iframe");
      cadre.setAttribute("sandbox", "allow-scripts");
      var source = '<!DOCTYPE html><script src="velmar://localhost/cadre_isole.js"></' + 'script>';
      cadre.src = URL.createObjectURL(new Blob([source], { type: "text/html" }));
      window.addEventListener("message", function (e) {
        if (e.data && e.data.resultat === "rejete") resoudre();
        else rejeter(new Error("the framed document could call: " + JSON.stringify(e.data)));
      });
      document.body.appendChild(cadre);
      setTimeout(function () { rejeter(new Error("no answer from the frame")); }, 5000);
    });
  });

  essai("evenements propres a l'hote: la fenetre change de taille", function () {
    var tailles = [];
    var arreter;
    return hote.listen("hote-bureau://resize", function (e) { tailles.push(e.payload); }).then(function (a) {
      arreter = a;
      return hote.invoke("plugin:window|internal_toggle_maximize", {});
    }).then(function () { return attendre(1000); }).then(function () {
      return hote.invoke("plugin:window|internal_toggle_maximize", {});
    }).then(function () { return attendre(500); }).then(function () {
      egal(tailles.length >= 1, true, "resize events");
      egal(typeof tailles[0].width, "number");
      return arreter();
    });
  });

  // The first message a frame posts back, or "sans reponse" after a while.
  function messageDuCadre(cadre, genre) {
    return new Promise(function (resoudre) {
      function recevoir(e) {
        if (!e.data || e.data.cadre !== genre) return;
        window.removeEventListener("message", recevoir);
        resoudre(e.data);
      }
      window.addEventListener("message", recevoir);
      document.body.appendChild(cadre);
      setTimeout(function () { resoudre("sans reponse"); }, 8000);
    });
  }

  essai("un cadre isole force au repli ne peut rien appeler", function () {
    var recus = [];
    var arreter;
    return hote.listen("essai-cadre", function (e) { recus.push(e.payload); }).then(function (a) {
      arreter = a;
      var cadre = document.createElement("iframe");
      cadre.setAttribute("sandbox", "allow-scripts");
      var source = '<!DOCTYPE html><head><script src="velmar://localhost/cadre_repli.js"></' + 'script></head>';
      cadre.src = URL.createObjectURL(new Blob([source], { type: "text/html" }));
      return messageDuCadre(cadre, "repli");
    }).then(function (m) {
      egal(m, { cadre: "repli", resultats: ["rejete Command plugin:event|emit not allowed by ACL",
                                            "rejete Command demarrer_ecoute_oauth not allowed by ACL",
                                            "rejete Command plugin:path|resolve_directory not allowed by ACL"] });
      return attendre(300);
    }).then(function () {
      egal(recus, [], "events emitted by the frame");
      return arreter();
    });
  });

  essai("cadres srcdoc et about:blank de la meme origine", function () {
    var cadre = document.createElement("iframe");
    cadre.srcdoc = '<!DOCTYPE html><script src="/cadre_local.js"></' + 'script>';
    return messageDuCadre(cadre, "local").then(function (m) {
      egal(m.resultat, "Command faire_autre_chose not found", "srcdoc");
      var vide = document.createElement("iframe");
      document.body.appendChild(vide);
      var pontVide = vide.contentWindow.__HOTE_BUREAU__;
      egal(typeof pontVide, "object", "bridge in about:blank");
      return Promise.race([rejet(pontVide.invoke("faire_autre_chose")), attendre(5000).then(function () { return "sans reponse"; })]);
    }).then(function (e) { egal(e, "Command faire_autre_chose not found", "about:blank"); });
  });

  essai("un evenement atteint chaque document une fois, chacun sa copie", function () {
    var recus = [], duCadre = [];
    var arreter;
    function ecouter(e) { if (e.data && e.data.cadre === "ecoute" && !e.data.pret) duCadre.push(e.data); }
    window.addEventListener("message", ecouter);
    return hote.listen("essai-cadre-local", function (e) { recus.push(e.payload); }).then(function (a) {
      arreter = a;
      var cadre = document.createElement("iframe");
      cadre.srcdoc = '<!DOCTYPE html><script src="/cadre_ecoute.js"></' + 'script>';
      return messageDuCadre(cadre, "ecoute");
    }).then(function (m) {
      egal(m.pret, true, "frame listening");
      return hote.emit("essai-cadre-local", { n: 1 });
    }).then(function () { return attendre(300); }).then(function () {
      window.removeEventListener("message", ecouter);
      egal(duCadre, [{ cadre: "ecoute", evenement: "essai-cadre-local", payload: { n: "change par le cadre" } }]);
      egal(recus, [{ n: 1 }], "the page's own copy");
      return arreter();
    });
  });

  essai("un changement d'adresse dans le document garde ses ecouteurs", function () {
    var recus = [];
    var adresse = location.href;
    return hote.listen("essai-adresse", function (e) { recus.push(e.payload); }).then(function (arreter) {
      history.pushState({}, "", "/ailleurs");
      location.hash = "#x";
      return attendre(200).then(function () { return hote.emit("essai-adresse", 1); })
        .then(function () { return attendre(200); }).then(function () {
          history.replaceState({}, "", adresse);
          egal(recus, [1]);
          return arreter();
        });
    });
  });

  essai("une moitie d'emoji se lit U+FFFD", function () {
    return hote.invoke("essai_octets", essaiMoitiesEmoji.envoyees).then(function (v) { egal(v, essaiMoitiesEmoji.lues); });
  });

  essai("une charge avec une cle __proto__ arrive telle quelle", function () {
    var recus = [];
    var arreter;
    var charge = JSON.parse('{"__proto__":{"x":1},"a":[{"__proto__":null}]}');
    return hote.listen("essai-proto", function (e) { recus.push(e.payload); }).then(function (a) {
      arreter = a;
      return hote.emit("essai-proto", charge);
    }).then(function () { return attendre(200); }).then(function () {
      egal(recus.length, 1, "deliveries");
      var v = recus[0];
      egal(Object.prototype.hasOwnProperty.call(v, "__proto__"), true, "own __proto__");
      egal(Object.getPrototypeOf(v) === Object.prototype, true, "prototype untouched");
      egal(v.x, undefined);
      egal(Object.prototype.hasOwnProperty.call(v.a[0], "__proto__"), true, "nested own __proto__");
      return arreter();
    });
  });

  lancerEssais();
})();
