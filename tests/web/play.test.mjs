// Plays the browser build (build-web/, from scripts/build-web) in Debian's Chromium, headless,
// in a phone-sized touch viewport: loads the page, taps start, clears _Level0 by touch, checks
// the outcome in the game's trace on the console, reloads and checks that the next level opens
// with the progress kept in the page's storage. Screenshots go to build-web/screenshots/.
//
//   node --test tests/web/play.test.mjs      (CHROMIUM=/path/to/chromium to use another one)
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {existsSync, mkdirSync, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {execFileSync} from 'node:child_process';

import {chromium} from 'playwright-core';

import {differingShare, readPng, sideBySide, writePng} from './png.mjs';
import {serve} from './serve.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = process.env.TETHER_WEB_BUILD || join(root, 'build-web');
const shots = join(build, 'screenshots');
const native = process.env.TETHER_NATIVE || join(root, 'build', 'app', 'tether');

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], {encoding: 'utf8'}).trim();
    } catch {}
  }
  throw new Error('no chromium on PATH (set CHROMIUM)');
}

// Flags for a headless Chromium on a closed network: no background connections, and WebGL 2
// through SwiftShader in software since there is no GPU. Playwright adds --no-sandbox itself.
const flags = [
  '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
];

let server;
let browser;

before(async () => {
  assert.ok(existsSync(join(build, 'index.html')), `no web build in ${build} (run scripts/build-web)`);
  mkdirSync(shots, {recursive: true});
  server = await serve(build, {'/replays/': join(root, 'tests', 'replays')});
  browser = await chromium.launch({executablePath: chromiumPath(), headless: true, args: flags});
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// A page of a phone in portrait (360 x 640 CSS px at 3 device pixels each: a 1080 x 1920
// drawing buffer, the desktop's virtual screen) that collects the game's trace from the console.
async function openPhone(context, query = '') {
  const page = await context.newPage();
  const game = {trace: [], lines: [], errors: []};
  page.on('console', (message) => {
    const text = message.text();
    game.lines.push(text);
    if (text.startsWith('{')) {
      try {
        game.trace.push(JSON.parse(text));
      } catch {}
    }
  });
  page.on('pageerror', (error) => game.errors.push(error.message));
  game.page = page;
  game.load = () => {
    game.trace.length = 0;
    game.lines.length = 0;
    return page.goto(server.url + query);
  };
  // Waits until the trace holds an event that `match` accepts (or, for a text, that line).
  game.until = async (what, match, timeout = 60000) => {
    const end = Date.now() + timeout;
    for (;;) {
      const found = typeof match === 'string' ? game.lines.find((line) => line === match) : game.trace.find(match);
      if (found) return found;
      assert.deepEqual(game.errors, [], 'the page threw');
      if (Date.now() > end) assert.fail(`timed out waiting for ${what}; last lines:\n${game.lines.slice(-15).join('\n')}`);
      await page.waitForTimeout(50);
    }
  };
  // Where the named UI element is shown, in CSS px (the game's own locator, as replays use).
  game.element = async (name, timeout = 30000) => {
    const end = Date.now() + timeout;
    for (;;) {
      const point = await page.evaluate((n) => (window.Module && Module.ccall ? Module.ccall('tether_ui_point', 'string', ['string'], [n]) : ''), name);
      if (point) {
        const [x, y] = point.split(' ').map(Number);
        return {x, y};
      }
      if (Date.now() > end) assert.fail(`${name} is not shown`);
      await page.waitForTimeout(50);
    }
  };
  // A finger's tap: touchstart and touchend at the element's centre, as a phone sends them.
  game.tap = async (name) => {
    const {x, y} = await game.element(name);
    await page.touchscreen.tap(x, y);
  };
  // A finger held at a point of the virtual screen (1080 x 1920, origin bottom-left: the
  // phone's 1080 x 1920 drawing buffer) for `holdMs`, through the browser's touch events.
  game.press = async (vx, vy, holdMs) => {
    const cdp = await page.context().newCDPSession(page);
    const touchPoints = [{x: vx / 3, y: (1920 - vy) / 3, id: 1}];
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints});
    await page.waitForTimeout(holdMs);
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    await cdp.detach();
  };
  return game;
}

function phone(deviceScaleFactor = 3) {
  return browser.newContext({viewport: {width: 360, height: 640}, deviceScaleFactor, hasTouch: true, isMobile: true});
}

test('clears _Level0 by touch and opens _Level1 after a reload', async () => {
  const context = await phone();
  try {
    const game = await openPhone(context);
    await game.load();
    await game.until('the first level', (e) => e.event === 'scene' && e.name === '_Level0');
    await game.element('StartButton');
    await game.page.screenshot({path: join(shots, 'level0_start.png')});

    await game.tap('StartButton');
    await game.until('the start tap', (e) => e.event === 'bus' && e.type === 'TAPPED_START');
    // The first tap unlocks the page's audio, as browsers require a gesture for it.
    await game.until('the sound', 'tether: sound on', 10000);
    // The winning replay's touch: a finger on the wall for four frames.
    await game.page.waitForTimeout(800);
    await game.press(753, 1301, 70);
    const outcome = await game.until('the outcome', (e) => e.event === 'bus' && (e.type === 'LEVEL_CLEAR' || e.type === 'GAME_OVER'));
    assert.equal(outcome.type, 'LEVEL_CLEAR');
    await game.until('the stored level', (e) => e.event === 'setting' && e.key === 'levelNumber' && e.value === 1);
    await game.element('NextButton');
    await game.page.screenshot({path: join(shots, 'level0_clear.png')});

    // Written whole into the page's storage, and the analytics log with it.
    const stored = await game.page.evaluate(() => [localStorage.getItem('tether/settings.json'), localStorage.getItem('tether/analytics.jsonl')]);
    assert.equal(JSON.parse(stored[0]).levelNumber, 1);
    const reports = stored[1].trim().split('\n').map((line) => JSON.parse(line));
    assert.ok(reports.some((r) => r.report === 'finished' && r.completed === true), stored[1]);

    await game.load();
    const opened = await game.until('the level after a reload', (e) => e.event === 'scene' && e.index > 0);
    assert.equal(opened.name, '_Level1');
    await game.element('StartButton');
    await game.page.screenshot({path: join(shots, 'level1_after_reload.png')});
  } finally {
    await context.close();
  }
});

// Two fingers at once, at the phone's 3 device pixels: each touch is its own finger, numbered
// from 10 up in the order they land, at its own point of the virtual screen (1080 x 1920,
// origin bottom-left); while one finger is held, a second one taps start; a lifted finger
// leaves the other down; the browser gets every touch event cancelled.
test('two fingers at once are two fingers at their points, and the page does not act on them', async () => {
  const context = await phone();
  try {
    const game = await openPhone(context, '?scene=_Level0');
    await game.load();
    await game.until('the level', (e) => e.event === 'scene' && e.name === '_Level0');
    const start = await game.element('StartButton');
    // The fingers the game saw in its last frame, after the next few animation frames.
    const fingers = async () => {
      await game.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const text = await game.page.evaluate(() => Module.ccall('tether_touches', 'string', [], []));
      return text ? text.split(';').map((f) => f.split(' ').map(Number)) : [];
    };
    const expect = (seen, wanted) => {
      assert.equal(seen.length, wanted.length, JSON.stringify(seen));
      wanted.forEach(([id, x, y], i) => {
        assert.equal(seen[i][0], id, JSON.stringify(seen));
        assert.ok(Math.abs(seen[i][1] - x) <= 1.5 && Math.abs(seen[i][2] - y) <= 1.5, `${JSON.stringify(seen)}: finger ${id} at (${x}, ${y})`);
      });
    };
    // The page sees each touch event after the game: the game cancels the browser's own use of
    // it (scroll, zoom, the mouse events a browser makes up after a tap).
    await game.page.evaluate(() => {
      window.touchesSeen = [];
      for (const type of ['touchstart', 'touchend', 'mousedown', 'mouseup'])
        window.addEventListener(type, (e) => touchesSeen.push(`${type} ${e.defaultPrevented ? 'cancelled' : 'open'}`));
    });
    const cdp = await context.newCDPSession(game.page);
    const held = {x: 30, y: 40, id: 1};
    const tapper = {x: start.x, y: start.y, id: 2};
    const heldAt = [10, 90, 1920 - 120], tapperAt = [11, start.x * 3, 1920 - start.y * 3];
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [held]});
    expect(await fingers(), [heldAt]);
    await game.page.waitForTimeout(200);
    assert.ok(!game.trace.some((e) => e.type === 'TAPPED_START'), 'the held finger alone started the level');
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [held, tapper]});
    expect(await fingers(), [heldAt, tapperAt]);
    // A touchEnd lifts the points it lists (all of them when it lists none).
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: [tapper]});
    await game.until('the second finger\'s tap', (e) => e.event === 'bus' && e.type === 'TAPPED_START', 10000);
    expect(await fingers(), [heldAt]);
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    expect(await fingers(), []);
    await cdp.detach();
    assert.deepEqual(await game.page.evaluate(() => touchesSeen),
      ['touchstart cancelled', 'touchstart cancelled', 'touchend cancelled', 'touchend cancelled']);
  } finally {
    await context.close();
  }
});

// The first tap unlocks the sound; a hidden page (another app in front, a background tab)
// stops it and showing the page again brings it back.
test('the sound starts with the first tap and stops while the page is hidden', async () => {
  const context = await phone(1);
  try {
    const game = await openPhone(context, '?scene=_Level0');
    await game.load();
    await game.until('the level', (e) => e.event === 'scene' && e.name === '_Level0');
    await game.page.waitForTimeout(300);
    assert.ok(!game.lines.includes('tether: sound on'), 'the sound started before a gesture');
    await game.tap('StartButton');
    await game.until('the sound', 'tether: sound on', 10000);
    const show = (state) => game.page.evaluate((hidden) => {
      if (hidden) Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'hidden'});
      else delete document.visibilityState;
      document.dispatchEvent(new Event('visibilitychange'));
    }, state === 'hidden');
    await show('hidden');
    await game.until('the pause', 'tether: sound paused', 10000);
    await show('visible');
    const end = Date.now() + 10000;
    while (game.lines.filter((l) => l === 'tether: sound on').length < 2) {
      assert.ok(Date.now() < end, 'the sound did not come back');
      await game.page.waitForTimeout(50);
    }
  } finally {
    await context.close();
  }
});

// The page's storage going wrong: a stored setting that does not read starts at the first level
// with a warning and is dropped (as a bad settings file is moved aside on the desktop), and
// storage that refuses every write (full, or turned off) is said once per file while the level
// still clears.
test('a corrupt stored level and a full storage are said, and the game plays on', async () => {
  const context = await phone(1);
  try {
    const game = await openPhone(context, '?fps=60&replay=/replays/_Level0.win.json');
    await context.addInitScript(() => {
      // The stored setting is cut short, and every write of the game's keys is refused.
      localStorage.setItem('tether/settings.json', '{"levelNumber": ');
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function(key, value) {
        if (key.startsWith('tether/')) throw new DOMException('the quota is used up', 'QuotaExceededError');
        return setItem.call(this, key, value);
      };
    });
    await game.load();
    const first = await game.until('the first level', (e) => e.event === 'scene' && e.index > 0);
    assert.equal(first.name, '_Level0');
    // Said on the console before the trace starts, as on the desktop's standard error.
    assert.ok(game.lines.some((l) => /^tether: warning: settings file \/data\/settings.json is unreadable/.test(l)), game.lines.slice(0, 5).join('\n'));
    const outcome = await game.until('the outcome', (e) => e.event === 'bus' && (e.type === 'LEVEL_CLEAR' || e.type === 'GAME_OVER'));
    assert.equal(outcome.type, 'LEVEL_CLEAR');
    await game.until('the stored level', (e) => e.event === 'setting' && e.key === 'levelNumber' && e.value === 1);
    await game.element('NextButton');
    // Said once for each file, however often it changed.
    const refused = game.trace.filter((e) => e.event === 'log' && e.level === 'error' && e.text.startsWith('browser storage:'))
      .map((e) => e.text);
    assert.equal(refused.filter((t) => t.startsWith('browser storage: settings.json not kept (QuotaExceededError')).length, 1, refused.join('\n'));
    assert.equal(refused.filter((t) => t.startsWith('browser storage: analytics.jsonl not kept (QuotaExceededError')).length, 1, refused.join('\n'));
    assert.equal(refused.length, 2, refused.join('\n'));
    // The stored copy that did not read is gone with the file the game moved aside, so the
    // next visit does not meet it again.
    assert.equal(await game.page.evaluate(() => localStorage.getItem('tether/settings.json')), null);
    assert.deepEqual(game.errors, []);
  } finally {
    await context.close();
  }
});

// A desktop browser's landscape window, no touch: the 1080 x 1920 screen is letterboxed into
// 1280 x 800 (a height of 800, 450 wide, bars of 415 at the sides), as in the desktop window,
// and the mouse is the pointer: a click on a bar is nobody's, a click on the page starts.
test('a landscape desktop page letterboxes the screen and plays by mouse', async () => {
  const context = await browser.newContext({viewport: {width: 1280, height: 800}, deviceScaleFactor: 1});
  try {
    const game = await openPhone(context, '?scene=_Level0');
    await game.load();
    await game.until('the level', (e) => e.event === 'scene' && e.name === '_Level0');
    // The start pill's centre is 380 px above the virtual screen's bottom, in its middle.
    const pill = await game.element('StartPill');
    const scale = 800 / 1920;
    assert.ok(Math.abs(pill.x - (415 + 540 * scale)) < 1 && Math.abs(pill.y - (800 - 380 * scale)) < 1, JSON.stringify(pill));
    await game.page.mouse.click(200, 400);
    await game.page.waitForTimeout(300);
    assert.ok(!game.trace.some((e) => e.type === 'TAPPED_START'), 'a click on the bar beside the screen started the level');
    await game.page.mouse.click(pill.x, pill.y);
    await game.until('the click', (e) => e.event === 'bus' && e.type === 'TAPPED_START', 10000);
  } finally {
    await context.close();
  }
});

// Frames of _Level0 at a fixed 60 fps beside the desktop's headless picture of the same frame:
// the start panel (the title and button text over the level) and, on the winning replay, the
// swing on the rope (the rope, its shadow and the ball's, the hint and the top bar). The two
// rasterisers (Chromium's SwiftShader, Mesa's llvmpipe) round edges a little differently;
// measured: 0.006 % of the pixels differ by more than 24 levels in both frames. The rope alone
// covers 0.8 % of the picture, so a rope, shadow or text that is not drawn fails.
for (const [name, frame, replay] of [['start', 60, null], ['rope', 100, '_Level0.win']]) {
  test(`frame ${frame} of _Level0 (${name}) looks as on the desktop`, async (t) => {
    // Without the desktop build (scripts/build) there is nothing to compare with: reported as skipped.
    if (!existsSync(native)) return t.skip(`no desktop build at ${native}`);
    const context = await phone();
    try {
      const query = `?scene=_Level0&fps=60&frames=${frame}` + (replay ? `&replay=/replays/${replay}.json` : '');
      const game = await openPhone(context, query);
      await game.load();
      await game.until(`frame ${frame}`, `tether: stopped after ${frame} frames`);
      const browserShot = join(shots, `level0_${name}_frame${frame}.png`);
      await game.page.screenshot({path: browserShot});
      const dir = mkdtempSync(join(tmpdir(), 'tether-frame-'));
      try {
        execFileSync(native, ['--headless', '--scene', '_Level0', '--frames', String(frame), '--screenshot', dir, '--every',
          String(frame), '--data-dir', join(dir, 'data'), ...(replay ? ['--replay', join(root, 'tests', 'replays', `${replay}.json`)] : [])],
          {stdio: 'ignore'});
        const desktop = readPng(join(dir, `frame_${String(frame).padStart(6, '0')}.png`));
        const browserPicture = readPng(browserShot);
        writePng(join(shots, `level0_${name}_frame${frame}_browser_vs_desktop.png`), sideBySide(browserPicture, desktop));
        const share = differingShare(browserPicture, desktop);
        console.log(`# frame ${frame} (${name}): ${(share * 100).toFixed(3)} % of the pixels differ`);
        assert.ok(share < 0.003, `${(share * 100).toFixed(2)} % of the pixels differ from the desktop's picture`);
      } finally {
        rmSync(dir, {recursive: true, force: true});
      }
    } finally {
      await context.close();
    }
  });
}

// The same touches at 30, 60 and 120 frames a second give the same outcome: the browser's
// loop feeds the frame time to the engine's fixed-step accumulator (the replay's frames are
// re-timed to the frame rate, as with --fps). One device pixel per CSS pixel, for speed.
for (const [replay, expected] of [['_Level0.win', 'LEVEL_CLEAR'], ['_Level0.lose', 'GAME_OVER']]) {
  for (const fps of [30, 60, 120]) {
    test(`${replay} at ${fps} fps ends in ${expected}`, async () => {
      const context = await phone(1);
      try {
        const game = await openPhone(context, `?scene=_Level0&fps=${fps}&replay=/replays/${replay}.json`);
        await game.load();
        const outcome = await game.until('the outcome', (e) => e.event === 'bus' && (e.type === 'LEVEL_CLEAR' || e.type === 'GAME_OVER'), 120000);
        assert.equal(outcome.type, expected);
      } finally {
        await context.close();
      }
    });
  }
}
