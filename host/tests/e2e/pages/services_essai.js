// The host's queries as the page sees them. What depends on the machine (the downloads folder, the
// window's place and size) is logged for the test to compare with what the desktop says.
(function () {
  var hote = window.hote;

  function requetes(noms) {
    return Promise.all(noms.map(function (nom) { return hote.invoke(nom); })).then(function (valeurs) {
      var resultat = {};
      noms.forEach(function (nom, i) { resultat[nom.split("|")[1]] = valeurs[i]; });
      return resultat;
    });
  }

  var FENETRE = ["title", "inner_size", "outer_size", "inner_position", "outer_position", "scale_factor",
                 "is_maximized", "is_minimized", "is_focused", "is_visible", "is_decorated", "is_resizable",
                 "current_monitor"].map(function (n) { return "plugin:window|" + n; })
    .concat(["plugin:webview|webview_size", "plugin:webview|webview_position"]);

  function telechargements() { return hote.invoke("plugin:path|resolve_directory", { directory: 7 }); }

  function dimensions(t) { return [t.width, t.height]; }

  function etat() {
    return Promise.all([requetes(FENETRE), telechargements()]).then(function (r) {
      r[0].telechargements = r[1];
      // What the document itself measures, in the same physical pixels.
      r[0].page = { width: Math.round(window.innerWidth * devicePixelRatio),
                    height: Math.round(window.innerHeight * devicePixelRatio) };
      return r[0];
    });
  }

  essai("chemins: join et dossier inconnu", function () {
    var cas = [[["/x", "a.pdf"], "/x/a.pdf"], [["/x/", "a.pdf"], "/x/a.pdf"], [["/x", "..", "a.pdf"], "/a.pdf"],
               [["a", ".", "", "b"], "a/b"], [[], "."]];
    return Promise.all(cas.map(function (c) { return hote.invoke("plugin:path|join", { paths: c[0] }); }))
      .then(function (obtenus) {
        egal(obtenus, cas.map(function (c) { return c[1]; }));
        return rejet(hote.invoke("plugin:path|resolve_directory", { directory: 24 }));
      }).then(function (e) {
        egal(e.indexOf("invalid args `directory` for command `resolve_directory`: "), 0, e);
      });
  });

  essai("application", function () {
    return requetes(["plugin:app|version", "plugin:app|name", "plugin:app|identifier"]).then(function (r) {
      egal(r, { version: "1.5.27", name: "Velmar", identifier: "com.velmar.app" });
    });
  });

  essai("fenetre et vue, puis apres maximisation et deplacement du dossier", function () {
    var avant;
    return etat().then(function (r) {
      avant = r;
      console.log("ETAT 1 " + JSON.stringify(r));
      egal([r.title, r.scale_factor, r.is_maximized, r.is_minimized, r.is_visible, r.is_decorated, r.is_resizable],
           ["Velmar", 1, false, false, true, true, true]);
      egal(r.webview_size, r.inner_size, "the web view fills the window");
      egal(dimensions(r.page), dimensions(r.inner_size), "the document's own measure");
      egal(r.webview_position, { x: 0, y: 0 });
      // The test maximises the window and moves the downloads folder once it reads this.
      console.log("ATTENTE");
      var fin = Date.now() + 20000;
      return (function suivant() {
        return etat().then(function (r2) {
          if ((r2.is_maximized && r2.telechargements !== avant.telechargements &&
               r2.page.width === r2.inner_size.width) || Date.now() > fin) return r2;
          return attendre(100).then(suivant);
        });
      })();
    }).then(function (r) {
      console.log("ETAT 2 " + JSON.stringify(r));
      egal(r.is_maximized, true);
      egal(r.webview_size, r.inner_size);
      egal(dimensions(r.page), dimensions(r.inner_size));
    });
  });

  lancerEssais();
})();
