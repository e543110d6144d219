// Runs in the layer's own script world, top frame only. It alone can reach the message
// handler; the page talks to it through DOM events, and it adds the calling document's
// real address, which the page cannot alter from its own world.
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.appframe_bridge;
  const MAX_DEPTH = 100;
  // This document's id: listeners are registered under it, and an event meant for the
  // listeners of another document (the one this replaced) is dropped.
  const documentId = Array.from(crypto.getRandomValues(new Uint32Array(4)),
                                (x) => x.toString(16).padStart(8, '0')).join('');
  const wellFormed = (s) =>
    s.isWellFormed ? (s.isWellFormed() ? s : s.toWellFormed())
                   : s.replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, '\ufffd');

  // Lone surrogates (a page cutting a string at a fixed length) become U+FFFD, so the
  // native side always reads valid text. The value is our own copy; it is fixed in place.
  function clean(v, depth) {
    if (typeof v === 'string') return wellFormed(v);
    if (typeof v === 'bigint') throw new TypeError('a BigInt has no JSON form');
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

  function bytesToText(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    return text;
  }

  function answer(id, ok, v) {
    const detail = ok ? {id, ok: true, value: v} : {id, ok: false, error: v};
    document.dispatchEvent(new CustomEvent('appframe:reply', {detail}));
  }

  // Large strings of the next call, sent ahead of it (a string detail crosses worlds
  // without a copy). Only the page's own next call can pick them up.
  let parts = [];
  document.addEventListener('appframe:part', (e) => {
    if (typeof e.detail === 'string' && parts.length < 64) parts.push(e.detail);
  }, true);

  document.addEventListener('appframe:call', (e) => {
    const d = e.detail;
    const given = parts;
    parts = [];
    if (d === null || typeof d !== 'object' || typeof d.id !== 'number') return;
    e.preventDefault();  // tells the page's side that the call was taken
    const id = d.id;
    // Checked before anything turns the name or the part names into text: String() of a
    // deeply nested array throws, and the page's promise would never settle.
    if (typeof d.cmd !== 'string') {
      answer(id, false, 'malformed command message');
      return;
    }
    // The message is one JSON text {c, u, d, a, p, b}, followed by the large strings (and a
    // byte body) as strings of their own, which the native side reads without JSON.
    const header = {c: d.cmd, u: location.href, d: documentId};
    const extra = [];
    const args = d.args;
    if (Array.isArray(d.parts)) {
      if (d.parts.length !== given.length || args === null || typeof args !== 'object' ||
          !d.parts.every((k) => typeof k === 'string')) {
        answer(id, false, 'the arguments of command ' + String(d.cmd) + ' arrived incomplete');
        return;
      }
      header.p = d.parts;
      for (const v of given) extra.push(wellFormed(v));
    }
    let text;
    try {
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        // Byte arrays do not survive the trip to the native side; one char per byte does.
        header.b = true;
        extra.push(bytesToText(args instanceof ArrayBuffer ? new Uint8Array(args)
            : new Uint8Array(args.buffer, args.byteOffset, args.byteLength)));
      } else {
        header.a = clean(args, 0);
      }
      text = JSON.stringify(header);
    } catch (err) {
      const why = err instanceof RangeError ? 'are nested too deeply' : 'hold a value JSON cannot carry';
      answer(id, false, 'the arguments of command ' + String(d.cmd) + ' ' + why);
      return;
    }
    const message = extra.length ? [text, ...extra] : text;
    handler.postMessage(message).then(
        (v) => answer(id, true, v),
        (err) => answer(id, false, err && typeof err.message === 'string' ? err.message : String(err)));
  }, true);

  window.__appframe_deliver = (to, event, payload) => {
    if (to !== documentId) return;
    document.dispatchEvent(new CustomEvent('appframe:event', {detail: {event, payload}}));
  };
})();
