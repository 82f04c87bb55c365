(function () {
  var hote = window.hote;
  essai("repli: erreurs et valeurs", function () {
    return rejet(hote.invoke("faire_autre_chose")).then(function (e) {
      egal(e, "Command faire_autre_chose not found");
      return hote.invoke("essai_octets", { a: [1, "é", null], b: "\u2028" });
    }).then(function (v) { egal(v, { a: [1, "é", null], b: "\u2028" }); });
  });
  essai("repli: octets envoyes et recus", function () {
    return hote.invoke("essai_octets", new Uint8Array([1, 2, 255])).then(function (v) {
      egal(v, [1, 2, 255]);
      return hote.invoke("essai_octets_bruts", { taille: 5000 });
    }).then(function (b) {
      egal(b instanceof ArrayBuffer, true, "ArrayBuffer");
      egal(b.byteLength, 5000);
      egal(new Uint8Array(b)[4999], 4999 % 256);
    });
  });
  essai("repli: grande reponse en ligne", function () {
    return hote.invoke("essai_grand", { taille: 1 << 20 }).then(function (v) {
      egal(v.length > 1000, true);
      egal(v[1], { cle: "valeur", n: 1 });
    });
  });
  function imbrique(niveaux) {
    var v = 0;
    for (var i = 0; i < niveaux; i++) v = [v];
    return v;
  }
  function sansReponse(promesse) {
    return Promise.race([promesse, attendre(5000).then(function () { throw new Error("no answer"); })]);
  }

  essai("repli: imbrication a la limite et au-dela", function () {
    return sansReponse(hote.invoke("essai_octets", { v: imbrique(127) })).then(function (v) {
      egal(JSON.stringify(v) === JSON.stringify({ v: imbrique(127) }), true, "128 levels come back");
      return sansReponse(rejet(hote.invoke("essai_octets", { v: imbrique(128) })));
    }).then(function (e) {
      egal(e, "recursion limit exceeded (more than 128 levels of nesting)");
    });
  });

  essai("repli: une moitie d'emoji se lit U+FFFD", function () {
    return sansReponse(hote.invoke("essai_octets", essaiMoitiesEmoji.envoyees)).then(function (v) { egal(v, essaiMoitiesEmoji.lues); });
  });

  essai("repli: la commande des donnees de canal repond", function () {
    return sansReponse(rejet(hote.invoke("__canal_donnees__", null, { headers: { "Hote-Bureau-Canal-Id": "4000000000" } })))
      .then(function (e) { egal(e, "data not found"); });
  });

  essai("repli: une cle __proto__ reste une propriete", function () {
    var charge = JSON.parse('{"__proto__":{"x":1},"b":[{"__proto__":[]}]}');
    return hote.invoke("essai_octets", charge).then(function (v) {
      egal(Object.prototype.hasOwnProperty.call(v, "__proto__"), true, "own __proto__");
      egal(Object.getPrototypeOf(v) === Object.prototype, true, "prototype untouched");
      egal(v.x, undefined);
      egal(Object.prototype.hasOwnProperty.call(v.b[0], "__proto__"), true, "nested own __proto__");
    });
  });

  essai("repli: un cadre srcdoc recoit sa propre reponse", function () {
    return new Promise(function (resoudre, rejeter) {
      var cadre = document.createElement("iframe");
      cadre.srcdoc = '<!DOCTYPE html><script src="/cadre_local.js"></' + 'script>';
      window.addEventListener("message", function (e) {
        if (!e.data || e.data.cadre !== "local") return;
        if (e.data.resultat === "Command faire_autre_chose not found") resoudre();
        else rejeter(new Error("frame got " + e.data.resultat));
      });
      document.body.appendChild(cadre);
      setTimeout(function () { rejeter(new Error("no answer in the frame")); }, 8000);
    });
  });

  lancerEssais();
})();
