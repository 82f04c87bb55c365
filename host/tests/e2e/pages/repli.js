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
  lancerEssais();
})();
