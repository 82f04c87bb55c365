// What the page saves through the web view's download, then opens from the downloads folder the
// host reports, retrying as the application does while the file is on its way.
(function () {
  var hote = window.hote;
  var ABSENT = "No such file or directory (os error 2)";

  function sauver(nom, contenu, type) {
    var a = document.createElement("a");
    a.href = URL.createObjectURL(new Blob([contenu], { type: type }));
    a.download = nom;
    document.body.appendChild(a);
    a.click();
  }

  // Up to 12 attempts, 400 ms before the first and 700 ms before each further one; the last
  // failure when none succeeds.
  function ouvrirQuandArrive(chemin) {
    var essaiN = 0;
    function tenter() {
      return attendre(essaiN === 0 ? 400 : 700).then(function () {
        essaiN += 1;
        return hote.invoke("plugin:opener|open_path", { path: chemin });
      }).then(function () { return { ouvert: true }; }, function (e) {
        if (essaiN >= 12) return { ouvert: false, erreur: e };
        return tenter();
      });
    }
    return tenter();
  }

  var dossier;
  function cheminDe(nom) { return hote.invoke("plugin:path|join", { paths: [dossier, nom] }); }

  essai("un document telecharge arrive dans le dossier annonce et s'ouvre", function () {
    return hote.invoke("plugin:path|resolve_directory", { directory: 7 }).then(function (d) {
      dossier = d;
      console.log("DOSSIER " + d);
      sauver("releve.pdf", "%PDF-1.4\n%%EOF\n", "application/pdf");
      return cheminDe("releve.pdf");
    }).then(function (p) {
      return ouvrirQuandArrive(p).then(function (r) {
        egal(r, { ouvert: true });
        console.log("OUVERT " + p);
      });
    });
  });

  essai("un courriel sans messagerie echoue puis mailto", function () {
    sauver("courriel.eml", "From: a@exemple.test\r\nSubject: essai\r\n\r\ncorps\r\n", "message/rfc822");
    return cheminDe("courriel.eml").then(ouvrirQuandArrive).then(function (r) {
      egal(r.ouvert, false);
      // The file did arrive: what failed is the missing mail program, not the file.
      if (r.erreur === ABSENT || String(r.erreur).indexOf("no application is associated with courriel.eml") !== 0)
        throw new Error("unexpected failure: " + r.erreur);
      return hote.invoke("plugin:opener|open_url", { url: "mailto:a@exemple.test?subject=essai" });
    }).then(function (v) { egal(v, null); });
  });

  lancerEssais();
})();
