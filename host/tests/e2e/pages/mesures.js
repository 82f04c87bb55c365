// Measures the bridge side by side in one run; each figure is one console line read by
// bench/pont/mesurer_pont.py.
(function () {
  var hote = window.hote;
  var repli = document.title.indexOf("repli") !== -1;
  function mesure(nom, valeur) { console.log("MESURE " + nom + " " + valeur); }
  function mediane(t) { t.sort(function (a, b) { return a - b; }); return t[Math.floor(t.length / 2)]; }

  function boucle(n, etape) {
    var temps = [];
    var i = 0;
    return new Promise(function (resoudre) {
      (function suivant() {
        if (i++ >= n) return resoudre(mediane(temps));
        var debut = performance.now();
        etape().then(function () { temps.push(performance.now() - debut); suivant(); },
                     function () { temps.push(performance.now() - debut); suivant(); });
      })();
    });
  }

  function allerRetour() {
    var corps = JSON.stringify({});
    // A bare POST of the same size, answered at once by the command scheme (no key, no ids).
    var nu = function () { return fetch("ipc://localhost/x", { method: "POST", body: corps, headers: { "Content-Type": "application/json" } }); };
    var invoke = function () { return hote.invoke("plugin:app|version"); };
    return boucle(300, nu).then(function () { return boucle(300, invoke); }).then(function () {
      return Promise.all([boucle(2000, nu), boucle(2000, invoke)]);
    }).then(function (m) {
      mesure("fetch_nu_ms", m[0]);
      mesure("invoke_ms", m[1]);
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
      return boucle(15, function () { return hote.invoke("essai_grand", { taille: 1 << 20 }); });
    }).then(function (m) { mesure(repli ? "json_1mo_repli_ms" : "json_1mo_requete_ms", m); });
  }

  var suite = repli ? grandJson() : allerRetour().then(evenements).then(canal).then(grandJson);
  suite.then(function () { console.log("FIN"); }, function (e) { console.log("ECHEC " + e); });
})();
