// Loaded by an SVG document opened in a frame: its policy admits the asset origin's script files.
parent.postMessage({ cadre: "svg", quoi: "externe" }, "*");
