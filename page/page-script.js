// Kavro desktop page script: runs at document start in the top frame of every shell window,
// behind a prefix that sets window.__KV_PANEL_URL (and window.__KV_BOOT_LANG in the main window).
// It holds two independent parts: the speech bridge and the launcher scope guard.

// Speech bridge: answers the panel's postMessage speech protocol with the shell's speech
// commands, and stays silent when shell speech is not available so the page keeps its own.
(function() {
'use strict';

if (window.__KAVRO_DESKTOP_BRIDGE_INSTALLED__) return;
window.__KAVRO_DESKTOP_BRIDGE_INSTALLED__ = true;
window.__KAVRO_DESKTOP__ = true;

var MAKER_DOMAIN = '__KAVRO_MAKER_DOMAIN__';
var MAX_TEXT = 400;
var PREFIX = 'kavro.tts.';
// Taken now, before any page script can replace it.
var URLCtor = URL;
// Unicode White_Space, which the shell's own tts_speak counts as blank. String.prototype.trim
// differs: it keeps U+0085 and strips U+FEFF.
var WHITE_SPACE =
    '[\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000]';
var EDGE_SPACE = new RegExp('^' + WHITE_SPACE + '+|' + WHITE_SPACE + '+$', 'g');

var nativeTtsProbed = false;
var nativeTtsAvailable = false;

function isTrustedOrigin(origin) {
  try {
    if (origin === window.location.origin) return true;
  } catch (e) {
    // fall through to the host rules
  }
  var host;
  try {
    host = new URLCtor(origin).hostname;
  } catch (e) {
    return false;
  }
  if (host === MAKER_DOMAIN) return true;
  var suffix = '.' + MAKER_DOMAIN;
  if (host.length >= suffix.length && host.slice(-suffix.length) === suffix) return true;
  return host === 'localhost' || host === '127.0.0.1';
}

// The page API is looked up on every call, so the order in which the layer's script and this
// one run at page load does not matter.
function invoke(cmd, args) {
  try {
    var api = window.__APPFRAME__;
    if (!api || typeof api.invoke !== 'function') return null;
    return api.invoke(cmd, args);
  } catch (e) {
    return null;
  }
}

function isThenable(v) {
  return v !== null && (typeof v === 'object' || typeof v === 'function') &&
      typeof v.then === 'function';
}

// Asks tts_available once per page load; later callers get the value known at that moment.
function probeNativeTts() {
  if (nativeTtsProbed) return Promise.resolve(nativeTtsAvailable);
  nativeTtsProbed = true;
  var result = invoke('tts_available', {});
  return new Promise(function(resolve) {
    var fail = function() {
      nativeTtsAvailable = false;
      resolve(false);
    };
    if (!isThenable(result)) {
      fail();
      return;
    }
    try {
      result.then(function(reply) {
        nativeTtsAvailable = !!reply;
        resolve(nativeTtsAvailable);
      }, fail);
    } catch (e) {
      fail();
    }
  });
}

// A failed call must not surface as an unhandled rejection in the page.
function quietly(result) {
  if (isThenable(result)) {
    try {
      result.then(undefined, function() {});
    } catch (e) {
      // nothing to do
    }
  }
}

function speak(data) {
  var text =
      typeof data.text === 'string' ? data.text.slice(0, MAX_TEXT).replace(EDGE_SPACE, '') : '';
  if (!text) return;
  var lang = typeof data.lang === 'string' ? data.lang : 'fa-IR';
  var rate = data.rate;
  if (!(typeof rate === 'number' && rate > 0 && rate <= 2)) rate = 1.0;
  probeNativeTts().then(function(ok) {
    if (ok) quietly(invoke('tts_speak', {text: text, lang: lang, rate: rate}));
  });
}

function ping(event) {
  var origin = event.origin;
  var target = event.source || window;
  probeNativeTts().then(function(ok) {
    if (!ok) return;
    try {
      target.postMessage({type: 'kavro.tts.pong'}, origin === 'null' ? '*' : origin);
    } catch (e) {
      // the sender is gone or cannot be posted to
    }
  });
}

function onMessage(event) {
  try {
    var data = event.data;
    if (!data || typeof data.type !== 'string' || data.type.indexOf(PREFIX) !== 0) return;
    if (!isTrustedOrigin(event.origin)) return;
    switch (data.type) {
      case 'kavro.tts.speak':
        speak(data);
        break;
      case 'kavro.tts.stop':
        if (nativeTtsAvailable) quietly(invoke('tts_stop', {}));
        break;
      case 'kavro.tts.ping':
        ping(event);
        break;
      default:
        // our own pong, and types of later versions
        break;
    }
  } catch (e) {
    // never disturb the page
  }
}

window.addEventListener('message', onMessage);
})();

// Launcher scope guard: keeps a window on its own panel by sending it back to its start
// address when it lands on the origin's launcher entry, or on a page reached from it.
(function() {
'use strict';

if (window.__KV_SCOPE_GUARD__) return;
window.__KV_SCOPE_GUARD__ = true;

var KEEP_PARAMS = ['auth', 'next', 'redirect', 'share', 'kavro_sso', 'signin', 'login', 'ticket'];
var LAUNCHER_PATHS = ['', '/', '/index.html', '/index.htm', '/home'];
var EXEMPT_PANEL = '/app/browser';
var BOUNCE_KEY = 'kavro.scope.bounce';
var BOUNCE_LIMIT = 3;
var BOUNCE_WINDOW_MS = 15000;
var QUERY_KEY = 'kvb';
var QUERY_LIMIT = 2;
var URLCtor = URL;

function parseAbsolute(text) {
  try {
    return new URLCtor(text);
  } catch (e) {
    return null;
  }
}

// Scheme, host and port compared one by one, not URL.origin: that is "null" for every address
// of a scheme without a tuple origin, which would make foo://x and foo://y the same. Compared
// this way, two such addresses with one scheme, host and port are the same origin.
function sameOrigin(a, b) {
  return a.protocol === b.protocol && a.hostname === b.hostname && a.port === b.port;
}

function isLauncherEntry(path) { return LAUNCHER_PATHS.indexOf(path) >= 0; }

function hasKeepParam(url) {
  for (var i = 0; i < KEEP_PARAMS.length; i++) {
    if (url.searchParams.has(KEEP_PARAMS[i])) return true;
  }
  return false;
}

function target(start, here, ref) {
  var s = parseAbsolute(String(start));
  var h = parseAbsolute(String(here));
  if (!s || !h) return '';
  if (!sameOrigin(s, h)) return '';
  var m = /^\/app\/([^\/]+)/.exec(s.pathname);
  if (!m) return '';
  var panel = '/app/' + m[1];
  if (panel === EXEMPT_PANEL) return '';
  if (h.pathname === panel || h.pathname.indexOf(panel + '/') === 0) return '';
  if (hasKeepParam(h)) return '';
  if (isLauncherEntry(h.pathname)) return s.href;
  var refText = String(ref);
  if (refText !== '') {
    var r = parseAbsolute(refText);
    if (r && sameOrigin(r, s) && isLauncherEntry(r.pathname)) return s.href;
  }
  return '';
}

// Exported for pages and tests: any three values, never throws.
function scopeTarget(start, here, ref) {
  try {
    return target(start, here, ref);
  } catch (e) {
    return '';
  }
}

window.__kvScopeTarget = scopeTarget;

function readReferrer() {
  try {
    return String(window.document.referrer || '');
  } catch (e) {
    return '';
  }
}

// Counts bounces in session storage; throws when the storage cannot be used.
function mayBounceWithStorage() {
  var storage = window.sessionStorage;
  var now = Date.now();
  var count = 0;
  var stored = storage.getItem(BOUNCE_KEY);
  if (typeof stored === 'string' && stored !== '') {
    var rec = JSON.parse(stored);
    if (rec !== null && typeof rec === 'object' && typeof rec.t === 'number' &&
        now - rec.t < BOUNCE_WINDOW_MS && typeof rec.n === 'number') {
      count = rec.n | 0;
    }
  }
  if (count >= BOUNCE_LIMIT) return false;
  storage.setItem(BOUNCE_KEY, JSON.stringify({n: count + 1, t: now}));
  return true;
}

// Without storage the count travels in the address itself.
function bounceWithQuery(here, dest) {
  try {
    var m = /[?&]kvb=([0-9]+)/.exec(here);
    var seen = m ? parseInt(m[1], 10) | 0 : 0;
    if (seen >= QUERY_LIMIT) return;
    var url = new URLCtor(dest);
    url.searchParams.set(QUERY_KEY, String(seen + 1));
    window.location.replace(url.href);
  } catch (e) {
    // leave the page alone
  }
}

function run() {
  if (window.top !== window.self) return;
  var start = window.__KV_PANEL_URL;
  if (typeof start !== 'string' || start === '') return;
  var here = String(window.location.href);
  var dest = scopeTarget(start, here, readReferrer());
  if (!dest) return;
  var allowed;
  try {
    allowed = mayBounceWithStorage();
  } catch (e) {
    bounceWithQuery(here, dest);
    return;
  }
  if (allowed) window.location.replace(dest);
}

try {
  run();
} catch (e) {
  // never disturb the page
}
})();
