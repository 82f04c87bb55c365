// Measures the bridge side by side in one run; each figure is one console line read by
// bench/pont/mesurer_pont.py.
(function () {
  var hote = window.hote;
  var repli = document.title.indexOf("repli") !== -1;
  function mesure(nom, valeur) { console.log("MESURE " + nom + " " + valeur); }

  // Mean time of one step over n steps run one after the other (the page's clock is too coarse
  // to time a single round trip).
  function boucle(n, etape) {
    var i = 0, debut = performance.now();
    return new Promise(function (resoudre) {
      (function suivant() {
        if (i++ >= n) return resoudre((performance.now() - debut) / n);
        etape().then(suivant, suivant);
      })();
    });
  }

  function allerRetour() {
    var corps = JSON.stringify({});
    // A bare POST of the same size, answered at once by the command scheme (no key, no ids).
    var nu = function () {
      return fetch("ipc://localhost/x", { method: "POST", body: corps, headers: { "Content-Type": "application/json" } })
        .then(function (r) { return r.text(); });
    };
    var invoke = function () { return hote.invoke("plugin:app|version"); };
    var m = { nu: [], invoke: [] };
    // Alternating rounds, so both see the same machine.
    var suite = boucle(300, nu).then(function () { return boucle(300, invoke); });
    for (var r = 0; r < 6; r++) {
      suite = suite.then(function () { return boucle(500, nu); }).then(function (t) { m.nu.push(t); })
        .then(function () { return boucle(500, invoke); }).then(function (t) { m.invoke.push(t); });
    }
    return suite.then(function () {
      var med = function (t) { t.sort(function (a, b) { return a - b; }); return t[Math.floor(t.length / 2)]; };
      mesure("fetch_nu_ms", med(m.nu).toFixed(4));
      mesure("invoke_ms", med(m.invoke).toFixed(4));
    });
  }

  function evenements() {
    var n = 60000, recus = 0, debut;
    return new Promise(function (resoudre) {
      hote.listen("essai-debit", function () {
        if (++recus === n) {
          mesure("evenements_par_s", Math.round(n / ((performance.now() - debut) / 1000)));
          resoudre();
        }
      }).then(function () { debut = performance.now(); return hote.invoke("essai_emettre", { nombre: n }); });
    });
  }

  function canal() {
    var total = 64 << 20, recu = 0, debut = performance.now();
    return new Promise(function (resoudre) {
      var c = new hote.Channel(function (m) {
        recu += m.byteLength;
        if (recu === total) {
          mesure("canal_mo_par_s", Math.round(total / 1e6 / ((performance.now() - debut) / 1000)));
          resoudre();
        }
      });
      hote.invoke("essai_canal_octets", { onEvent: c, total: total, taille: 1 << 20 });
    });
  }

  function grandJson() {
    return boucle(3, function () { return hote.invoke("essai_grand", { taille: 1 << 20 }); }).then(function () {
      return boucle(20, function () { return hote.invoke("essai_grand", { taille: 1 << 20 }); });
    }).then(function (m) { mesure(repli ? "json_1mo_repli_ms" : "json_1mo_requete_ms", m.toFixed(2)); });
  }

  function octetsBruts() {
    return boucle(20, function () { return hote.invoke("essai_octets_bruts", { taille: 1 << 20 }); }).then(function (m) {
      mesure("octets_1mo_requete_ms", m.toFixed(2));
      return boucle(5, function () { return hote.invoke("essai_octets_bruts", { taille: 8 << 20 }); });
    }).then(function (m) {
      mesure("octets_8mo_requete_ms", m.toFixed(2));
    });
  }

  var suite = repli ? grandJson() : allerRetour().then(evenements).then(canal).then(octetsBruts).then(grandJson);
  suite.then(function () { console.log("FIN"); }, function (e) { console.log("ECHEC " + e); });
})();
