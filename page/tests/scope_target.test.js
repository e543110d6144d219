// The launcher scope guard: its target rule and its bounce limit.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const {PANEL_URL, Storage, loadPage} = require('./page_env.js');

const ORIGIN = 'https://panel.kavro.test';
const scopeTarget = loadPage({panelUrl: undefined}).win.__kvScopeTarget;

test('scopeTarget with the panel address as start', () => {
  // [here, referrer, expected]; expected true means "back to the start address".
  const cases = [
    // launcher entry pages
    [`${ORIGIN}/`, '', true],
    [ORIGIN, '', true],
    [`${ORIGIN}/index.html`, '', true],
    [`${ORIGIN}/index.htm`, '', true],
    [`${ORIGIN}/home`, '', true],
    [`${ORIGIN}/home#top`, '', true],
    [`${ORIGIN}/index.php`, '', false],
    [`${ORIGIN}/home/`, '', false],
    [`${ORIGIN}/Home`, '', false],
    // the own panel
    [`${ORIGIN}/app/internet`, `${ORIGIN}/`, false],
    [`${ORIGIN}/app/internet/settings`, `${ORIGIN}/`, false],
    [`${ORIGIN}/app/internet?x=1`, `${ORIGIN}/home`, false],
    [`${ORIGIN}/app/internetx`, '', false],
    [`${ORIGIN}/app/internetx`, `${ORIGIN}/`, true],
    // keys that leave an address alone, with any value
    [`${ORIGIN}/?auth=abc&next=/x`, '', false],
    [`${ORIGIN}/?ticket`, '', false],
    [`${ORIGIN}/?next=`, '', false],
    [`${ORIGIN}/?redirect=1`, '', false],
    [`${ORIGIN}/?share=1`, '', false],
    [`${ORIGIN}/?kavro_sso=1`, '', false],
    [`${ORIGIN}/?signin`, '', false],
    [`${ORIGIN}/home?login=1`, '', false],
    [`${ORIGIN}/index.html?x=1&ticket=t`, '', false],
    [`${ORIGIN}/?au%74h=1`, '', false],
    [`${ORIGIN}/?Auth=1`, '', true],
    [`${ORIGIN}/?authx=1`, '', true],
    [`${ORIGIN}/#auth=1`, '', true],
    // another panel: only a launcher referrer sends it back
    [`${ORIGIN}/app/games`, '', false],
    [`${ORIGIN}/app/games`, `${ORIGIN}/app/other`, false],
    [`${ORIGIN}/app/games`, `${ORIGIN}/`, true],
    [`${ORIGIN}/app/games`, `${ORIGIN}/home`, true],
    [`${ORIGIN}/app/games`, `${ORIGIN}/index.html?q=1`, true],
    [`${ORIGIN}/app/games`, `${ORIGIN}/index.php`, false],
    [`${ORIGIN}/app/games`, 'https://play.kavro.test/', false],
    [`${ORIGIN}/app/games`, 'http://panel.kavro.test/', false],
    [`${ORIGIN}/app/games`, 'https://panel.kavro.test:8443/', false],
    [`${ORIGIN}/app/games`, '/', false],
    [`${ORIGIN}/app/games`, 'not an address', false],
    [`${ORIGIN}/app/games?next=1`, `${ORIGIN}/`, false],
    // other origins, whatever the path
    ['https://play.kavro.test/', '', false],
    ['https://www.kavro.test/home', '', false],
    ['http://panel.kavro.test/', '', false],
    ['https://panel.kavro.test:8443/', '', false],
    ['https://panel.kavro.test:443/', '', true],
    ['https://PANEL.Kavro.Test/', '', true],
  ];
  for (const [here, ref, back] of cases) {
    assert.equal(scopeTarget(PANEL_URL, here, ref), back ? PANEL_URL : '', `${here} from "${ref}"`);
  }
});

test('scopeTarget with other start addresses', () => {
  // [start, here, referrer, expected]
  const cases = [
    [`${ORIGIN}/app/browser`, `${ORIGIN}/`, '', ''],
    [`${ORIGIN}/app/browser/tab?x=1`, `${ORIGIN}/home`, '', ''],
    [`${ORIGIN}/app/browser`, `${ORIGIN}/app/games`, `${ORIGIN}/`, ''],
    [`${ORIGIN}/`, `${ORIGIN}/`, '', ''],
    [ORIGIN, `${ORIGIN}/home`, '', ''],
    [`${ORIGIN}/app/`, `${ORIGIN}/`, '', ''],
    [`${ORIGIN}/app//internet`, `${ORIGIN}/`, '', ''],
    [`${ORIGIN}/apps/internet`, `${ORIGIN}/`, '', ''],
    [`${ORIGIN}/app/browserx`, `${ORIGIN}/`, '', `${ORIGIN}/app/browserx`],
    [`${ORIGIN}/app/games/level/2`, `${ORIGIN}/app/games/x`, `${ORIGIN}/`, ''],
    [
      `${ORIGIN}/app/games/level/2`, `${ORIGIN}/app/internet`, `${ORIGIN}/`,
      `${ORIGIN}/app/games/level/2`
    ],
    // the answer is the start address as the parser writes it
    ['HTTPS://Panel.Kavro.Test:443/app/internet', `${ORIGIN}/`, '', `${ORIGIN}/app/internet`],
    [
      'https://panel.kavro.test:8443/app/internet', 'https://panel.kavro.test:8443/', '',
      'https://panel.kavro.test:8443/app/internet'
    ],
    // other schemes: URL.origin is "null" for all of them, so scheme, host and port are
    // compared instead: the same host is the same origin, another host or port is not
    ['foo://x/app/internet', 'foo://x/', '', 'foo://x/app/internet'],
    ['foo://x/app/internet', 'foo://x/app/games', 'foo://x/home', 'foo://x/app/internet'],
    ['foo://x/app/internet', 'foo://y/', '', ''],
    ['foo://x/app/internet', 'foo://x:1/', '', ''],
    ['foo://x/app/internet', 'bar://x/', '', ''],
  ];
  for (const [start, here, ref, want] of cases) {
    assert.equal(scopeTarget(start, here, ref), want, `${start} at ${here} from "${ref}"`);
  }
});

test('scopeTarget returns the empty text for input it cannot use', () => {
  const throwing = {
    toString() { throw new Error('boom'); },
  };
  const cases = [
    ['not a url', `${ORIGIN}/`, ''],
    [PANEL_URL, 'not a url', ''],
    [PANEL_URL, '/', ''],
    ['', '', ''],
    ['http://[', `${ORIGIN}/`, ''],
    [undefined, undefined, undefined],
    [PANEL_URL, `${ORIGIN}/app/games`, throwing],
    [Symbol('s'), `${ORIGIN}/`, ''],
    [PANEL_URL, null, null],
  ];
  cases.forEach((args, i) => assert.equal(scopeTarget(...args), '', `case ${i}`));
  assert.equal(scopeTarget(), '');
});

test('the guard run sends the window back only from a top frame with a start address', () => {
  const cases = [
    // [options, expected replacements]
    [{href: `${ORIGIN}/`, panelUrl: PANEL_URL}, [PANEL_URL]],
    [{href: `${ORIGIN}/app/games`, referrer: `${ORIGIN}/home`, panelUrl: PANEL_URL}, [PANEL_URL]],
    [{href: `${ORIGIN}/app/games`, throwingReferrer: true, panelUrl: PANEL_URL}, []],
    [{href: `${ORIGIN}/`, panelUrl: PANEL_URL, subframe: true}, []],
    [{href: `${ORIGIN}/`}, []],
    [{href: `${ORIGIN}/`, panelUrl: ''}, []],
    [{href: `${ORIGIN}/`, panelUrl: 42}, []],
    [{href: `${ORIGIN}/app/internet`, panelUrl: PANEL_URL}, []],
  ];
  for (const [opts, want] of cases) {
    const page = loadPage(opts);
    assert.deepEqual(page.replaced, want, JSON.stringify(opts));
    assert.equal(typeof page.win.__kvScopeTarget, 'function');
    assert.equal(page.win.__KV_SCOPE_GUARD__, true);
  }
});

test('bounce record: three bounces within 15 s, then none until 15 s have passed', () => {
  const storage = new Storage();
  const load = (now) =>
      loadPage({href: `${ORIGIN}/home`, panelUrl: PANEL_URL, storage, now}).replaced.length;

  assert.equal(load(1000), 1);
  assert.equal(storage.items.get('kavro.scope.bounce'), '{"n":1,"t":1000}');
  assert.equal(load(15999), 1);
  assert.equal(load(30998), 1);
  assert.equal(storage.items.get('kavro.scope.bounce'), '{"n":3,"t":30998}');
  assert.equal(load(45997), 0, 'fourth bounce refused');
  assert.equal(storage.items.get('kavro.scope.bounce'), '{"n":3,"t":30998}', 'record untouched');
  assert.equal(load(45998), 1, 'counts from 1 again');
  assert.equal(storage.items.get('kavro.scope.bounce'), '{"n":1,"t":45998}');
});

test('bounce record: how a stored record is read', () => {
  const now = 100000;
  // [stored text, expected bounce, expected record afterwards]
  const cases = [
    ['', true, {n: 1, t: now}],
    ['null', true, {n: 1, t: now}],
    ['[]', true, {n: 1, t: now}],
    ['{"n":2.9,"t":99000}', true, {n: 3, t: now}],
    ['{"n":-1.5,"t":99000}', true, {n: 0, t: now}],
    ['{"n":3,"t":99000}', false, {n: 3, t: 99000}],
    ['{"n":4294967297,"t":99000}', true, {n: 2, t: now}],
    ['{"n":"3","t":99000}', true, {n: 1, t: now}],
    ['{"n":3,"t":"99000"}', true, {n: 1, t: now}],
    ['{"n":3}', true, {n: 1, t: now}],
    ['{"n":3,"t":85000}', true, {n: 1, t: now}],
    ['{"n":3,"t":85001}', false, {n: 3, t: 85001}],
  ];
  for (const [stored, bounce, after] of cases) {
    const storage = new Storage({items: {'kavro.scope.bounce': stored}});
    const page = loadPage({href: `${ORIGIN}/`, panelUrl: PANEL_URL, storage, now});
    assert.deepEqual(page.replaced, bounce ? [PANEL_URL] : [], stored);
    assert.deepEqual(JSON.parse(storage.items.get('kavro.scope.bounce')), after, stored);
  }
});

test('without usable session storage the count travels in the "kvb" query key', () => {
  const withKvb = (n) => `${PANEL_URL}&kvb=${n}`;
  // [storage, current address, expected replacements]
  const getFails = () => new Storage({fail: ['getItem']});
  const setFails = () => new Storage({fail: ['setItem']});
  const notJson = () => new Storage({items: {'kavro.scope.bounce': '{n:1'}});
  const cases = [
    [getFails, `${ORIGIN}/`, [withKvb(1)]],
    [getFails, `${ORIGIN}/?kvb=1`, [withKvb(2)]],
    [getFails, `${ORIGIN}/?kvb=2`, []],
    [getFails, `${ORIGIN}/?kvb=17`, []],
    [getFails, `${ORIGIN}/?x=1&kvb=1`, [withKvb(2)]],
    [getFails, `${ORIGIN}/?kvb=01`, [withKvb(2)]],
    [getFails, `${ORIGIN}/?kvb=&kvb=1`, [withKvb(2)]],
    [getFails, `${ORIGIN}/?akvb=1`, [withKvb(1)]],
    [getFails, `${ORIGIN}/#x&kvb=2`, []],
    [getFails, `${ORIGIN}/#kvb=2`, [withKvb(1)]],
    [setFails, `${ORIGIN}/`, [withKvb(1)]],
    [setFails, `${ORIGIN}/?kvb=2`, []],
    [notJson, `${ORIGIN}/`, [withKvb(1)]],
    [notJson, `${ORIGIN}/?kvb=1`, [withKvb(2)]],
    [notJson, `${ORIGIN}/?kvb=2`, []],
  ];
  for (const [makeStorage, href, want] of cases) {
    const storage = makeStorage();
    const page = loadPage({href, panelUrl: PANEL_URL, storage});
    assert.deepEqual(page.replaced, want, `${makeStorage.name} ${href}`);
    if (makeStorage === notJson) {
      assert.equal(storage.items.get('kavro.scope.bounce'), '{n:1', 'record not used');
    }
  }
});

test('the "kvb" key replaces an existing one in the start address and rewrites the query', () => {
  const start = `${ORIGIN}/app/internet?kvb=9&a=b c&kvb=8`;
  const page = loadPage({
    href: `${ORIGIN}/`,
    panelUrl: start,
    storage: new Storage({fail: ['getItem']}),
  });
  assert.deepEqual(page.replaced, [`${ORIGIN}/app/internet?kvb=1&a=b+c`]);
});

test('running the script again in the same page changes nothing', () => {
  const page = loadPage({href: `${ORIGIN}/`, panelUrl: PANEL_URL});
  const first = page.win.__kvScopeTarget;
  page.run();
  assert.equal(page.win.__kvScopeTarget, first);
  assert.equal(page.replaced.length, 1, 'the guard ran once');
  assert.equal(page.listeners.length, 1, 'one message listener');
});
