// Reads what the previous run left in web storage, then leaves a new value for the next one.
(function () {
  var cle = "velmar-essai-stockage";
  console.log("STOCKAGE LU " + JSON.stringify(localStorage.getItem(cle)));
  var valeur = Date.now() + "-" + Math.random().toString(36).slice(2);
  localStorage.setItem(cle, valeur);
  console.log("STOCKAGE ECRIT " + JSON.stringify(valeur));
})();
