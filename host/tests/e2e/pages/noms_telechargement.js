// Saves through the web view's download under names the file system or the web engine would
// lose, then a plain one; the test reads the downloads folder.
(function () {
  // The name given as the link's property, or else as its attribute.
  function sauver(nom, contenu, attribut) {
    var a = document.createElement("a");
    a.href = URL.createObjectURL(new Blob([contenu], { type: "application/octet-stream" }));
    if (attribut) a.setAttribute("download", nom); else a.download = nom;
    document.body.appendChild(a);
    a.click();
  }

  essai("des noms trop longs ou avec des caracteres de controle", function () {
    sauver(new Array(297).join("a") + ".pdf", "long");
    return attendre(300).then(function () {
      sauver("releve\nde\tcompte.pdf", "controles");
      return attendre(300);
    }).then(function () {
      sauver("ligne\r2.csv", "attribut", true);
      return attendre(300);
    }).then(function () {
      sauver("court.pdf", "court");
    });
  });

  lancerEssais();
})();
