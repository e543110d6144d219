// The speech bridge: which senders it trusts and what it forwards to the shell.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const {pageApi, loadPage, settle} = require('./page_env.js');

const PAGE = 'https://panel.kavro.test/app/internet';

// A page whose tts_available answers `available` (a value, or a function giving the answer).
function speechPage({available = true, href = PAGE} = {}) {
  const api = pageApi((cmd) => {
    if (cmd === 'tts_available')
      return typeof available === 'function' ? available() : Promise.resolve(available);
    return Promise.resolve(null);
  });
  const page = loadPage({href, appframe: api.api});
  return {...page, calls: api.calls};
}

function sourceWindow() {
  const posted = [];
  return {
    posted,
    postMessage(data, targetOrigin) { posted.push({data: structuredClone(data), targetOrigin}); },
  };
}

test('trusted senders', async () => {
  // [page address, sender origin, trusted]
  const cases = [
    [PAGE, 'https://panel.kavro.test', true],
    ['http://intranet.example:8080/x', 'http://intranet.example:8080', true],
    [PAGE, 'https://kavro.test', true],
    [PAGE, 'http://kavro.test:8080', true],
    [PAGE, 'https://play.kavro.test', true],
    [PAGE, 'http://a.b.kavro.test:3000', true],
    [PAGE, 'https://KAVRO.TEST', true],
    [PAGE, 'http://localhost', true],
    [PAGE, 'http://localhost:5173', true],
    [PAGE, 'https://127.0.0.1:8443', true],
    [PAGE, 'https://evilkavro.test', false],
    [PAGE, 'https://kavro.test.evil.example', false],
    [PAGE, 'https://evil.example', false],
    [PAGE, 'http://localhost.evil.example', false],
    [PAGE, 'http://127.0.0.2', false],
    [PAGE, 'http://[::1]', false],
    [PAGE, 'null', false],
    [PAGE, '', false],
  ];
  for (const [href, origin, trusted] of cases) {
    const page = speechPage({href});
    const src = sourceWindow();
    page.send({type: 'kavro.tts.ping'}, origin, src);
    await settle();
    assert.equal(page.calls.length, trusted ? 1 : 0, `${origin} on ${href}: probe`);
    assert.equal(src.posted.length, trusted ? 1 : 0, `${origin} on ${href}: pong`);
  }
});

test('speak forwards text, lang and rate', async () => {
  const long = 'a'.repeat(399) + 'bc';
  // [message members, expected tts_speak arguments or null for nothing spoken]
  const cases = [
    [{text: 'salaam'}, {text: 'salaam', lang: 'fa-IR', rate: 1}],
    [{text: '  \t hi\n\u00a0\u2003'}, {text: 'hi', lang: 'fa-IR', rate: 1}],
    [{text: long}, {text: 'a'.repeat(399) + 'b', lang: 'fa-IR', rate: 1}],
    [{text: ' '.repeat(400) + 'xy'}, null],
    [{text: 'x'.repeat(399) + '  y'}, {text: 'x'.repeat(399), lang: 'fa-IR', rate: 1}],
    [{text: ' \n\t\u3000'}, null],
    [{text: ''}, null],
    [{text: 42}, null],
    [{}, null],
    [{text: 'hi', lang: 'en-US'}, {text: 'hi', lang: 'en-US', rate: 1}],
    [{text: 'hi', lang: ''}, {text: 'hi', lang: '', rate: 1}],
    [{text: 'hi', lang: 7}, {text: 'hi', lang: 'fa-IR', rate: 1}],
    [{text: 'hi', rate: 2}, {text: 'hi', lang: 'fa-IR', rate: 2}],
    [{text: 'hi', rate: 0.05}, {text: 'hi', lang: 'fa-IR', rate: 0.05}],
    [{text: 'hi', rate: 2.5}, {text: 'hi', lang: 'fa-IR', rate: 1}],
    [{text: 'hi', rate: 0}, {text: 'hi', lang: 'fa-IR', rate: 1}],
    [{text: 'hi', rate: -1}, {text: 'hi', lang: 'fa-IR', rate: 1}],
    [{text: 'hi', rate: '1.5'}, {text: 'hi', lang: 'fa-IR', rate: 1}],
    [{text: 'hi', rate: NaN}, {text: 'hi', lang: 'fa-IR', rate: 1}],
  ];
  for (const [members, want] of cases) {
    const page = speechPage();
    page.send({type: 'kavro.tts.speak', ...members}, 'https://panel.kavro.test');
    await settle();
    const label = JSON.stringify(members);
    if (want === null) {
      assert.deepEqual(page.calls, [], `${label}: nothing probed`);
      continue;
    }
    assert.deepEqual(
        page.calls, [{cmd: 'tts_available', args: {}}, {cmd: 'tts_speak', args: want}], label);
    assert.deepEqual(Object.keys(page.calls[1].args), ['text', 'lang', 'rate'], label);
  }
});

// The Unicode White_Space characters, which the shell's own tts_speak counts as blank too.
const WHITE_SPACE = '\t\n\v\f\r \u0085\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006' +
    '\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000';

test('speak trims exactly the Unicode White_Space characters at both ends', async () => {
  // [text, what tts_speak gets, or null for nothing probed or spoken]
  const cases = [
    ['\u0085', null],
    ['\u0085hi\u0085', 'hi'],
    [WHITE_SPACE, null],
    [WHITE_SPACE + 'hi' + WHITE_SPACE, 'hi'],
    ['\u1680\u3000hi\u2028\u2029', 'hi'],
    ['  \t\r\n hi there \n', 'hi there'],
    ['a\u0085\u3000b', 'a\u0085\u3000b'],
    // not White_Space: kept, so a text of them alone is spoken
    ['\ufeff', '\ufeff'],
    ['\ufeffhi\ufeff', '\ufeffhi\ufeff'],
    ['\u200b', '\u200b'],
    [' \u200bhi\u200b ', '\u200bhi\u200b'],
    ['\u180e', '\u180e'],
  ];
  for (const [text, want] of cases) {
    const page = speechPage();
    page.send({type: 'kavro.tts.speak', text}, 'https://panel.kavro.test');
    await settle();
    const label = JSON.stringify(text);
    if (want === null) {
      assert.deepEqual(page.calls, [], `${label}: nothing probed`);
      continue;
    }
    assert.deepEqual(page.calls.map((c) => c.cmd), ['tts_available', 'tts_speak'], label);
    assert.equal(page.calls[1].args.text, want, label);
  }
});

test('messages that are not speech protocol objects are ignored', async () => {
  const cases = [
    'kavro.tts.ping', {type: 5}, {type: ['kavro.tts.ping']}, {type: 'Kavro.tts.ping'},
    {type: 'kavro.ttsping'}, {type: 'kavro.tts.pong'}, {type: 'kavro.tts.'}, null, 0
  ];
  for (const data of cases) {
    const page = speechPage();
    const src = sourceWindow();
    page.send(data, 'https://panel.kavro.test', src);
    await settle();
    assert.deepEqual([page.calls, src.posted], [[], []], JSON.stringify(data));
  }
});

test('one probe per page load, even after a failed probe', async () => {
  for (const available of [true, false, () => Promise.reject(new Error('refused'))]) {
    const page = speechPage({available});
    for (let i = 0; i < 3; i++) {
      page.send({type: 'kavro.tts.ping'}, 'https://panel.kavro.test');
      await settle();
      page.send({type: 'kavro.tts.speak', text: 'x'}, 'https://panel.kavro.test');
      await settle();
    }
    const probes = page.calls.filter((c) => c.cmd === 'tts_available');
    assert.equal(probes.length, 1, String(available));
    const spoken = page.calls.filter((c) => c.cmd === 'tts_speak').length;
    assert.equal(spoken, available === true ? 3 : 0, String(available));
    assert.equal(page.win.posted.length, available === true ? 3 : 0, String(available));
  }
});

test('ping is answered once, to the source, with its origin as target', async () => {
  const page = speechPage();
  const src = sourceWindow();
  page.send({type: 'kavro.tts.ping'}, 'https://play.kavro.test', src);
  await settle();
  assert.deepEqual(
      src.posted, [{data: {type: 'kavro.tts.pong'}, targetOrigin: 'https://play.kavro.test'}]);
  assert.deepEqual(Object.keys(src.posted[0].data), ['type']);

  // without a source the pong goes to the window itself, where the bridge ignores it
  page.send({type: 'kavro.tts.ping'}, 'https://panel.kavro.test', null);
  await settle();
  assert.deepEqual(
      page.win.posted,
      [{data: {type: 'kavro.tts.pong'}, targetOrigin: 'https://panel.kavro.test'}]);
  page.send(page.win.posted[0].data, 'https://panel.kavro.test');
  await settle();
  assert.equal(page.win.posted.length, 1);
});

test('ping from an opaque-origin page targets "*"; a throwing post is swallowed', async () => {
  const opaque = loadPage(
      {href: 'https://panel.kavro.test/', appframe: pageApi(() => Promise.resolve(true)).api});
  opaque.win.location.origin = 'null';
  const src = sourceWindow();
  opaque.send({type: 'kavro.tts.ping'}, 'null', src);
  await settle();
  assert.deepEqual(src.posted.map((p) => p.targetOrigin), ['*']);

  const page = speechPage();
  const gone = {
    postMessage() { throw new Error('detached'); },
  };
  page.send({type: 'kavro.tts.ping'}, 'https://panel.kavro.test', gone);
  await settle();
  assert.equal(page.calls.length, 1);
});

test('stop calls tts_stop only once the probe has answered true', async () => {
  const page = speechPage();
  page.send({type: 'kavro.tts.stop'}, 'https://panel.kavro.test');
  await settle();
  assert.deepEqual(page.calls, [], 'stop before any probe');

  page.send({type: 'kavro.tts.ping'}, 'https://panel.kavro.test');
  page.send({type: 'kavro.tts.stop'}, 'https://panel.kavro.test');
  await settle();
  assert.deepEqual(page.calls.map((c) => c.cmd), ['tts_available'], 'stop while the probe is out');

  page.send({type: 'kavro.tts.stop'}, 'https://panel.kavro.test');
  await settle();
  assert.deepEqual(page.calls.at(-1), {cmd: 'tts_stop', args: {}});

  const silent = speechPage({available: false});
  silent.send({type: 'kavro.tts.ping'}, 'https://panel.kavro.test');
  await settle();
  silent.send({type: 'kavro.tts.stop'}, 'https://panel.kavro.test');
  await settle();
  assert.deepEqual(silent.calls.map((c) => c.cmd), ['tts_available']);
});

test('messages that arrive while the probe is out are dropped', async () => {
  let answer;
  const page = speechPage({available: () => new Promise((resolve) => (answer = resolve))});
  const src = sourceWindow();
  page.send({type: 'kavro.tts.speak', text: 'first'}, 'https://panel.kavro.test');
  page.send({type: 'kavro.tts.speak', text: 'second'}, 'https://panel.kavro.test');
  page.send({type: 'kavro.tts.ping'}, 'https://panel.kavro.test', src);
  await settle();
  answer(true);
  await settle();
  assert.deepEqual(page.calls.map((c) => c.args.text ?? c.cmd), ['tts_available', 'first']);
  assert.deepEqual(src.posted, []);
});

test('a missing or broken page API leaves the bridge silent', async () => {
  const apis = {
    missing: undefined,
    'no invoke': {},
    'invoke throws': {
      invoke() { throw new Error('boom'); },
    },
    'not a promise': {invoke: () => true},
    'then throws': {invoke: () => ({then() { throw new Error('boom'); }})},
  };
  for (const [name, api] of Object.entries(apis)) {
    const page = loadPage({href: PAGE, appframe: api});
    const src = sourceWindow();
    page.send({type: 'kavro.tts.ping'}, 'https://panel.kavro.test', src);
    page.send({type: 'kavro.tts.speak', text: 'x'}, 'https://panel.kavro.test');
    await settle();
    assert.deepEqual(src.posted, [], name);
  }

  // the page API is looked up on each call, so one that appears later is used
  const page = loadPage({href: PAGE});
  const api = pageApi(() => Promise.resolve(true));
  page.win.__APPFRAME__ = api.api;
  page.send({type: 'kavro.tts.speak', text: 'late'}, 'https://panel.kavro.test');
  await settle();
  assert.deepEqual(api.calls.map((c) => c.cmd), ['tts_available', 'tts_speak']);
});

test('a failing tts_speak raises no unhandled rejection in the page', async () => {
  const api = pageApi(
      (cmd) =>
          (cmd === 'tts_available' ? Promise.resolve(true) :
                                     Promise.reject(new Error('spd-say gone'))));
  const page = loadPage({href: PAGE, appframe: api.api});
  const unhandled = [];
  const onUnhandled = (reason) => unhandled.push(reason);
  process.on('unhandledRejection', onUnhandled);
  try {
    page.send({type: 'kavro.tts.speak', text: 'x'}, 'https://panel.kavro.test');
    await settle();
    await settle();
  } finally {
    process.off('unhandledRejection', onUnhandled);
  }
  assert.equal(api.calls.length, 2);
  assert.deepEqual(unhandled, []);
});

test('install guard: the globals are set once and a second run adds no listener', () => {
  const page = loadPage({href: PAGE});
  assert.equal(page.win.__KAVRO_DESKTOP_BRIDGE_INSTALLED__, true);
  assert.equal(page.win.__KAVRO_DESKTOP__, true);
  page.win.__KAVRO_DESKTOP__ = 'changed by the page';
  page.run();
  assert.equal(page.listeners.length, 1);
  assert.equal(page.win.__KAVRO_DESKTOP__, 'changed by the page');
});
