// An SVG of the asset origin opened as a document in a frame, then shown as an image.
(function () {
  var recus = [];
  window.addEventListener("message", function (e) {
    if (e.data && e.data.cadre === "svg") recus.push(e.data.quoi);
  });

  essai("un svg ouvert dans un cadre n'execute pas son script en ligne", function () {
    var cadre = document.createElement("iframe");
    cadre.src = "/dessin_script.svg";
    var charge = new Promise(function (r) { cadre.addEventListener("load", r); });
    document.body.appendChild(cadre);
    // Time for an inline script's command to be answered, had it run.
    return charge.then(function () { return attendre(1500); }).then(function () {
      egal(recus, ["externe"]);
    });
  });

  essai("le meme svg s'affiche en image", function () {
    var image = new Image();
    return new Promise(function (ok, ko) {
      image.onload = ok;
      image.onerror = function () { ko(new Error("the image did not load")); };
      image.src = "/dessin_script.svg";
    }).then(function () { egal([image.naturalWidth, image.naturalHeight], [20, 10]); });
  });

  lancerEssais();
})();
