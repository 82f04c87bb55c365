// The opener as the page uses it (the test's default handler records what reaches it), then links
// that the test clicks for real: the page logs where they are and every click it sees.
(function () {
  var hote = window.hote;
  var document_id = Math.random().toString(36).slice(2);

  var LIENS = [
    ["blank", "https://exemple.test/nouvelle?x=1&y=%20#fin", "_blank"],
    ["ctrl", "https://exemple.test/ctrl", null],
    ["maj", "https://exemple.test/maj", null],
    ["milieu", "https://exemple.test/milieu", "_blank"],
    ["alt", "https://exemple.test/alt", "_blank"],
    ["nu", "https://exemple.test/nu", null]
  ];
  LIENS.forEach(function (l) {
    var a = document.createElement("a");
    a.id = l[0];
    a.href = l[1];
    if (l[2]) a.target = l[2];
    a.textContent = l[0];
    a.style.cssText = "display:block;width:200px;height:40px;margin:10px;background:#ddd";
    document.body.appendChild(a);
  });

  function clic(e) {
    var a = e.target.closest && e.target.closest("a");
    // Read once the event has gone everywhere: whether anyone kept the web view from handling it.
    setTimeout(function () {
      console.log("CLIC " + JSON.stringify({ lien: a && a.id, type: e.type, bouton: e.button, ctrl: e.ctrlKey,
                                             maj: e.shiftKey, alt: e.altKey, empeche: e.defaultPrevented,
                                             document: document_id }));
    }, 0);
  }
  window.addEventListener("click", clic, true);
  window.addEventListener("auxclick", clic, true);
  window.addEventListener("pagehide", function () { console.log("QUITTE " + document_id); });

  var dossier;
  function chemin(nom) { return hote.invoke("plugin:path|join", { paths: [dossier, nom] }); }

  essai("ouvrir le dossier des telechargements et un PDF", function () {
    return hote.invoke("plugin:path|resolve_directory", { directory: 7 }).then(function (d) {
      dossier = d;
      return hote.invoke("plugin:opener|open_path", { path: d });
    }).then(function (v) {
      egal(v, null);
      return chemin("Facture.PDF");
    }).then(function (p) { return hote.invoke("plugin:opener|open_path", { path: p }); })
      .then(function (v) { egal(v, null); });
  });

  essai("une adresse passee telle quelle au gestionnaire", function () {
    return hote.invoke("plugin:opener|open_url", { url: "https://exemple.test/a b?q=\"x\";$(id)&r='-'" })
      .then(function (v) { egal(v, null); });
  });

  essai("refus et fichier absent", function () {
    return Promise.all([
      chemin("absent.pdf").then(function (p) { return rejet(hote.invoke("plugin:opener|open_path", { path: p })); }),
      rejet(hote.invoke("plugin:opener|open_url", { url: "ftp://exemple.test/f" })),
      rejet(hote.invoke("plugin:opener|open_path", { path: dossier + "/../dehors.pdf" }))
    ]).then(function (e) {
      egal(e[0], "No such file or directory (os error 2)");
      egal(e[1], "Not allowed to open url ftp://exemple.test/f");
      egal(e[2].indexOf("Not allowed to open path "), 0, e[2]);
    });
  });

  essai("position des liens", function () {
    var positions = {};
    LIENS.forEach(function (l) {
      var r = document.getElementById(l[0]).getBoundingClientRect();
      positions[l[0]] = [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    });
    console.log("LIENS " + JSON.stringify({ positions: positions, document: document_id }));
  });

  lancerEssais();
})();
