// This system's path separator and list delimiter, for the page's path helpers.
window.__HOTE_BUREAU__.plugins.path = { sep: "/", delimiter: ":" };
