Object.defineProperty(window, "hoteBureauActif", { value: true });
if (!("__HOTE_BUREAU__" in window)) {
  Object.defineProperty(window, "__HOTE_BUREAU__", { value: { plugins: {} } });
}
