// The stand-in controller's clock, hurried: its first check comes at once and the next ones
// every 300 ms instead of every 6 h. Short waits of the tests are left as they are.
(function () {
  var attendre = window.setTimeout, repeter = window.setInterval;
  window.setTimeout = function (f, ms) { return attendre(f, ms >= 5000 ? 0 : ms); };
  window.setInterval = function (f, ms) { return repeter(f, ms >= 3600000 ? 300 : ms); };
})();
