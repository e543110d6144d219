// The page API, in the page's own world: window.__APPFRAME__.invoke(cmd, args) and events.
(() => {
  'use strict';
  if (window.__APPFRAME__) return;
  let next = 1;
  // Taken before the page's own scripts run, so a page cannot replace it.
  const clone = window.structuredClone;
  const pending = new Map();    // call id -> {resolve, reject}
  const listeners = new Map();  // listener id -> {event, handler}

  document.addEventListener('appframe:reply', (e) => {
    const d = e.detail;
    if (!d) return;
    const p = pending.get(d.id);
    if (!p) return;
    pending.delete(d.id);
    if (d.ok) p.resolve(d.value); else p.reject(d.error);
  }, true);

  document.addEventListener('appframe:event', (e) => {
    const d = e.detail;
    if (!d) return;
    for (const [id, l] of listeners) {
      if (l.event !== d.event) continue;
      try {
        l.handler({event: d.event, id, payload: d.payload});
      } catch (err) {
        console.error(err);
      }
    }
  }, true);

  // A page brought back from the back/forward cache still holds its listeners, but the layer
  // let them go when another document replaced it: they are registered again, same ids.
  window.addEventListener('pageshow', (e) => {
    if (!e.isTrusted || !e.persisted) return;
    for (const [id, l] of listeners) {
      invoke('plugin:event|listen', {event: l.event, handler: id}).catch(() => {});
    }
  }, true);

  // An object in an event's detail is copied into the layer's world; a string detail is
  // not. Large top-level strings therefore go ahead of their call, one event each.
  const PART_MIN = 16384;
  function splitParts(args) {
    if (args === null || typeof args !== 'object' || Array.isArray(args) ||
        args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      return {args, parts: null};
    }
    let rest = null;
    let parts = null;
    for (const k of Object.keys(args)) {
      const v = args[k];
      if (typeof v !== 'string' || v.length < PART_MIN) continue;
      if (!rest) {
        rest = Object.assign({}, args);
        parts = [];
      }
      delete rest[k];
      parts.push([k, v]);
    }
    return rest ? {args: rest, parts} : {args, parts: null};
  }

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = next++;
      pending.set(id, {resolve, reject});
      const split = splitParts(args === undefined ? null : args);
      const detail = {id, cmd, args: split.args};
      if (split.parts) {
        detail.parts = split.parts.map(([k]) => k);
        for (const [, v] of split.parts) {
          document.dispatchEvent(new CustomEvent('appframe:part', {detail: v}));
        }
      }
      const taken = !document.dispatchEvent(
          new CustomEvent('appframe:call', {cancelable: true, detail}));
      if (!taken) {
        // Either the layer's world got no copy of the value (a function, a DOM node, ...), or
        // nothing there heard the event at all (a page listener stopped it).
        pending.delete(id);
        let copyable = true;
        try {
          clone(detail);
        } catch (err) {
          copyable = false;
        }
        reject('command ' + String(cmd) + ' could not be sent: ' +
               (copyable ? 'nothing received the call' : 'its arguments cannot be copied'));
      }
    });
  }

  const event = {
    async listen(name, handler) {
      const id = next++;
      listeners.set(id, {event: name, handler});
      try {
        await invoke('plugin:event|listen', {event: name, handler: id});
      } catch (err) {
        listeners.delete(id);
        throw err;
      }
      return () => event.unlisten(name, id);
    },
    unlisten(name, id) {
      listeners.delete(id);
      return invoke('plugin:event|unlisten', {event: name, eventId: id});
    },
    emit(name, payload) {
      return invoke('plugin:event|emit', {event: name, payload});
    },
    emitTo(target, name, payload) {
      return invoke('plugin:event|emit_to', {target, event: name, payload});
    },
  };

  Object.defineProperty(window, '__APPFRAME__', {
    value: Object.freeze({invoke, event: Object.freeze(event)}),
    writable: false,
    configurable: false,
  });
})();
