// Runs in the layer's own script world, top frame only. It alone can reach the message
// handler; the page talks to it through DOM events, and it adds the calling document's
// real address, which the page cannot alter from its own world.
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.appframe_bridge;
  const MAX_DEPTH = 100;
  const wellFormed = (s) =>
    s.isWellFormed ? (s.isWellFormed() ? s : s.toWellFormed())
                   : s.replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, '\ufffd');

  // Lone surrogates (a page cutting a string at a fixed length) become U+FFFD, so the
  // native side always reads valid text. The value is our own copy; it is fixed in place.
  function clean(v, depth) {
    if (typeof v === 'string') return wellFormed(v);
    if (v === null || typeof v !== 'object') return v;
    if (v instanceof ArrayBuffer || ArrayBuffer.isView(v)) return v;
    if (depth >= MAX_DEPTH) throw new RangeError('nested too deeply');
    if (Array.isArray(v)) {
      for (let i = 0; i < v.length; i++) v[i] = clean(v[i], depth + 1);
      return v;
    }
    for (const k of Object.keys(v)) {
      const c = clean(v[k], depth + 1);
      const wk = wellFormed(k);
      if (wk !== k) delete v[k];
      v[wk] = c;
    }
    return v;
  }

  function answer(id, ok, v) {
    const detail = ok ? {id, ok: true, value: v} : {id, ok: false, error: v};
    document.dispatchEvent(new CustomEvent('appframe:reply', {detail}));
  }

  document.addEventListener('appframe:call', (e) => {
    const d = e.detail;
    if (d === null || typeof d !== 'object' || typeof d.id !== 'number') return;
    e.preventDefault();  // tells the page's side that the call was taken
    const id = d.id;
    let args;
    try {
      args = clean(d.args, 0);
    } catch (err) {
      answer(id, false, 'the arguments of command ' + String(d.cmd) + ' are nested too deeply');
      return;
    }
    handler.postMessage({c: d.cmd, a: args, u: location.href}).then(
        (v) => answer(id, true, v),
        (err) => answer(id, false, err && typeof err.message === 'string' ? err.message : String(err)));
  }, true);

  window.__appframe_deliver = (event, payload) => {
    document.dispatchEvent(new CustomEvent('appframe:event', {detail: {event, payload}}));
  };
})();
