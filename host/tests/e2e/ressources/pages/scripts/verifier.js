// Checks run inside the web view; each prints "RESULTAT <name> ok" or "RESULTAT <name> echec: …",
// then "FIN".
(async function () {
  'use strict';
  const violations = [];
  document.addEventListener('securitypolicyviolation', function (e) {
    violations.push(e.violatedDirective + ' ' + e.blockedURI);
  });
  const attendre = (ms) => new Promise((r) => setTimeout(r, ms));

  async function verifier(nom, essai) {
    try {
      const detail = await essai();
      console.log('RESULTAT ' + nom + (detail === true ? ' ok' : ' echec: ' + JSON.stringify(detail)));
    } catch (e) {
      console.log('RESULTAT ' + nom + ' echec: ' + e);
    }
  }

  function inserer(texte) {
    const script = document.createElement('script');
    script.textContent = texte;
    document.head.appendChild(script);
  }

  await verifier('script-en-ligne', () => window.enLigne === 'execute' || window.enLigne);

  // The page's own inline script is admitted by its hash; one character more or less is not.
  await verifier('empreinte-exacte', () => {
    window.enLigne = undefined;
    inserer('window.enLigne = "execute";');
    return window.enLigne === 'execute' || String(window.enLigne);
  });
  await verifier('empreinte-differente', async () => {
    window.enLigne = undefined;
    const avant = violations.length;
    inserer('window.enLigne = "executE";');
    await attendre(50);
    return (window.enLigne === undefined &&
            violations.slice(avant).some((v) => v.startsWith('script-src'))) ||
           {enLigne: String(window.enLigne), violations};
  });
  await verifier('eval-refuse', () => {
    try { eval('1'); return 'eval ran'; } catch (e) { return true; }
  });

  await verifier('connect-src-refuse', async () => {
    const avant = violations.length;
    try {
      await fetch('https://exemple.invalid/donnees');
      return 'fetch went through';
    } catch (e) {
      await attendre(50);
      return violations.slice(avant).some((v) => v.startsWith('connect-src')) || violations;
    }
  });

  const routes = [
    ['/', 'text/html', 'Essai ressources', true],
    ['/factures', 'text/html', 'Essai ressources', true],
    ['/factures/12/modifier?onglet=2#haut', 'text/html', 'Essai ressources', true],
    ['/INDEX.HTML', 'text/html', 'Essai ressources', true],
    ['/retour', 'text/html', 'Opération enregistrée', true],
    ['/retour/', 'text/html', 'Opération enregistrée', true],
    ['/retour/index.html', 'text/html', 'Opération enregistrée', true],
    ['/static/js/web/[id]-0123456789abcdef0123456789abcdef.js', 'text/javascript', 'export const id', false],
    ['/static/js/web/%5Bid%5D-0123456789abcdef0123456789abcdef.js', 'text/javascript', 'export const id', false],
    ['/static/js/web/perime-ffffffffffffffffffffffffffffffff.js', 'text/html', 'Essai ressources', true],
    ['/favicon.ico/', 'image/vnd.microsoft.icon', null, false],
    ['/polices/essai.woff', 'application/font-woff', null, false],
    ['/polices/essai.woff2', 'application/font-woff', null, false],
    ['/images/point.png', 'image/png', null, false],
  ];
  for (const [chemin, type, texte, politique] of routes) {
    await verifier('route ' + chemin, async () => {
      const reponse = await fetch(chemin);
      const corps = await reponse.text();
      const csp = reponse.headers.get('content-security-policy');
      const ecarts = {};
      if (reponse.status !== 200) ecarts.statut = reponse.status;
      if (reponse.headers.get('content-type') !== type) ecarts.type = reponse.headers.get('content-type');
      if (reponse.headers.get('access-control-allow-origin') !== 'velmar://localhost')
        ecarts.origine = reponse.headers.get('access-control-allow-origin');
      if ((csp !== null) !== politique) ecarts.politique = csp;
      if (texte !== null && !corps.includes(texte)) ecarts.corps = corps.slice(0, 80);
      if (reponse.headers.get('content-encoding') !== null) ecarts.encodage = reponse.headers.get('content-encoding');
      return Object.keys(ecarts).length === 0 || ecarts;
    });
  }

  await verifier('politique-de-la-page', async () => {
    const csp = (await fetch('/')).headers.get('content-security-policy');
    const scriptSrc = csp.split('; ').find((d) => d.startsWith('script-src '));
    const hachages = scriptSrc.split(' ').filter((s) => s.startsWith("'sha256-"));
    const retour = (await fetch('/retour')).headers.get('content-security-policy');
    const hachagesRetour = retour.split('; ').find((d) => d.startsWith('script-src ')).split(' ')
      .filter((s) => s.startsWith("'sha256-"));
    const ok = scriptSrc.startsWith("script-src 'self' 'wasm-unsafe-eval' https://apis.google.com 'sha256-") &&
               hachages.length === 4 && hachagesRetour.length === 3 &&
               csp.includes("style-src 'self' 'unsafe-inline';") && !csp.includes("'nonce-");
    return ok || {scriptSrc, hachagesRetour};
  });

  await verifier('methodes-et-plages', async () => {
    const taille = (await (await fetch('/images/point.png')).arrayBuffer()).byteLength;
    const poste = await fetch('/images/point.png', {method: 'POST', body: 'x'});
    const plage = await fetch('/images/point.png', {headers: {Range: 'bytes=0-3'}});
    const tete = await fetch('/images/point.png', {method: 'HEAD'});
    const ecarts = {};
    if (poste.status !== 200 || (await poste.arrayBuffer()).byteLength !== taille) ecarts.post = poste.status;
    if (plage.status !== 200 || (await plage.arrayBuffer()).byteLength !== taille) ecarts.plage = plage.status;
    if (tete.status !== 200 || tete.headers.get('content-type') !== 'image/png') ecarts.head = tete.status;
    return Object.keys(ecarts).length === 0 || ecarts;
  });

  // Markup held by an asset that is not a page must not run when the asset is opened as a
  // document: whatever makes an answer text/html (an odd extension, a sniffed start, a name
  // without extension) brings the policy with it.
  window.pieges = [];
  window.signaler = (chemin) => window.pieges.push(chemin);
  await verifier('balisage-hors-page', async () => {
    const chemins = ['/pieges/piege.js//', '/pieges/piege.js%2F', '/pieges/piege.txt',
                     '/pieges/piege', '/pieges/piege.HTML'];
    const ecarts = {};
    for (const chemin of chemins) {
      const reponse = await fetch(chemin);
      if (reponse.headers.get('content-type') === 'text/html' &&
          reponse.headers.get('content-security-policy') === null)
        ecarts[chemin] = 'text/html without policy';
    }
    await Promise.all(chemins.map((chemin) => new Promise((fini) => {
      const cadre = document.createElement('iframe');
      cadre.addEventListener('load', fini, {once: true});
      cadre.src = chemin;
      document.body.appendChild(cadre);
    })));
    await attendre(300);
    if (window.pieges.length) ecarts.executes = window.pieges;
    const script = await fetch('/pieges/piege.js');
    if (script.headers.get('content-type') !== 'text/javascript' ||
        script.headers.get('content-security-policy') !== null)
      ecarts.script = script.headers.get('content-type');
    return Object.keys(ecarts).length === 0 || ecarts;
  });

  for (const [famille, fichier] of [['W1', 'essai.woff'], ['W2', 'essai.woff2']]) {
    await verifier('police ' + fichier, async () => {
      const face = new FontFace(famille, 'url(/polices/' + fichier + ')');
      await face.load();
      return face.status === 'loaded' || face.status;
    });
  }
  await verifier('police-de-la-feuille', async () => {
    const faces = await document.fonts.load('16px "Essai Woff2"');
    return (faces.length === 1 && faces[0].status === 'loaded') || faces.length;
  });
  await verifier('image', async () => {
    const image = document.getElementById('image');
    if (!image.complete) await new Promise((r) => image.addEventListener('load', r, {once: true}));
    return image.naturalWidth === 2 || image.naturalWidth;
  });

  console.log('FIN');
})();
