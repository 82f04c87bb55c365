// Leaves a value in web storage, then runs a script that never yields: the window is closed
// while it runs.
(function () {
  var valeur = "occupee-" + Date.now();
  localStorage.setItem("velmar-essai-stockage", valeur);
  console.log("STOCKAGE ECRIT " + JSON.stringify(valeur));
  setTimeout(function () {
    console.log("OCCUPEE");
    for (;;) {}
  }, 100);
})();
