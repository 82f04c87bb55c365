Object.defineProperty(window.__HOTE_BUREAU__, "metadata", {
  value: { currentWindow: { label: __LABEL_FENETRE__ }, currentWebview: { label: __LABEL_VUE__ } }
});
