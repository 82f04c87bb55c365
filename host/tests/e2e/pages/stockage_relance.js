// Restarts right after the write: the new process must find it.
(function () {
  window.hote.invoke("plugin:process|restart");
})();
