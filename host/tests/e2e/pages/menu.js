(function () {
  var champ = document.getElementById("scenario");
  champ.addEventListener("keydown", function (e) {
    if (e.key === "Enter") window.location.href = "/" + champ.value.trim() + ".html";
  });
  champ.focus();
  console.log("PRET");
})();
