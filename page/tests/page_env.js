// Runs the page script in a fresh script context with small stand-ins for the browser objects
// it touches, as the build writes it for the test build (maker's domain "kavro.test").
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const MAKER_DOMAIN = 'kavro.test';
const PANEL_URL = 'https://panel.kavro.test/app/internet?standalone=1&sv=1.0.0.13';

const source = fs.readFileSync(path.join(__dirname, '..', 'page-script.js'), 'utf8')
                   .split('__KAVRO_MAKER_DOMAIN__')
                   .join(MAKER_DOMAIN);

// Session storage backed by a Map; `fail` makes the named methods throw, as a browser does when
// storage is disabled or full.
class Storage {
  constructor({fail = [], items = {}} = {}) {
    this.items = new Map(Object.entries(items));
    this.fail = new Set(fail);
  }
  getItem(key) {
    if (this.fail.has('getItem')) throw new Error('SecurityError');
    return this.items.has(key) ? this.items.get(key) : null;
  }
  setItem(key, value) {
    if (this.fail.has('setItem')) throw new Error('QuotaExceededError');
    this.items.set(key, String(value));
  }
}

// Page API stand-in: records every call and answers from `answers` (a function of the command
// name giving the value to return, or throwing).
function pageApi(answers) {
  const calls = [];
  return {
    calls,
    api: {
      invoke(cmd, args) {
        calls.push({cmd, args: structuredClone(args)});
        return answers(cmd, args);
      },
    },
  };
}

// Loads the page script into a new page. Options:
//   href, referrer, panelUrl (undefined leaves the global unset), storage, subframe,
//   appframe (the page API object), now (milliseconds for Date.now).
function loadPage(opts = {}) {
  const href = opts.href ?? PANEL_URL;
  const listeners = [];
  const replaced = [];
  const win = {
    URL,
    location: {
      href,
      origin: new URL(href).origin,
      replace(url) { replaced.push(String(url)); },
    },
    document: {referrer: opts.referrer ?? ''},
    sessionStorage: opts.storage ?? new Storage(),
    addEventListener(type, fn) { listeners.push({type, fn}); },
    posted: [],
    postMessage(
        data, targetOrigin) { win.posted.push({data: structuredClone(data), targetOrigin}); },
  };
  if (opts.throwingReferrer) {
    Object.defineProperty(win.document, 'referrer', {
      get() { throw new Error('no referrer'); },
    });
  }
  win.window = win;
  win.self = win;
  win.top = opts.subframe ? {} : win;
  if (opts.panelUrl !== undefined) win.__KV_PANEL_URL = opts.panelUrl;
  if (opts.appframe) win.__APPFRAME__ = opts.appframe;
  const ctx = vm.createContext(win);
  if (opts.now !== undefined) {
    const now = opts.now;
    vm.runInContext(`Date.now = function () { return ${now}; };`, ctx);
  }
  const run = () => vm.runInContext(source, ctx, {filename: 'page-script.js'});
  run();
  return {
    win,
    listeners,
    replaced,
    run,
    // Delivers a "message" event to every listener the script added.
    send(data, origin, source) {
      const event = {data, origin, source: source === undefined ? win : source};
      for (const l of listeners)
        if (l.type === 'message') l.fn(event);
    },
  };
}

// Lets pending promise callbacks run.
function settle() { return new Promise((resolve) => setImmediate(resolve)); }

module.exports = {
  MAKER_DOMAIN,
  PANEL_URL,
  Storage,
  pageApi,
  loadPage,
  settle
};
