// A script whose strings hold markup: harmless as a script, dangerous if read as a document.
export const modele = '<img src="x" onerror="parent.signaler(location.pathname)">';
