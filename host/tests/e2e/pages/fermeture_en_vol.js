// Two update checks the server never answers, still in flight when the window is closed.
(function () {
  for (var i = 0; i < 2; i++) window.hote.invoke("plugin:updater|check").catch(function () {});
  // Given a moment to reach the host, as a user's close would.
  setTimeout(function () { console.log("EN VOL"); }, 500);
})();
