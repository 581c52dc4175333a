// Plays the browser build (build-web/, from scripts/build-web) in Debian's Chromium, headless,
// in a phone-sized touch viewport: loads the page, taps start, clears _Level0 by touch, checks
// the outcome in the game's trace on the console, reloads and checks that the next level opens
// with the progress kept in the page's storage; then the phone's own cases on three phone
// shapes (the picture filling the screen, turning and resizing, quick taps, the safe area), the
// download through scripts/serve (compressed, on 4G, offline, a new build) and its failures, and
// the page's storage shared by two tabs. Screenshots go to build-web/screenshots/.
//
//   node --test tests/web/play.test.mjs      (CHROMIUM=/path/to/chromium to use another one)
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import http from 'node:http';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {execFileSync, spawn} from 'node:child_process';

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
  // The service worker only where a test asks for it (`offline=1`): keeping the build costs a
  // second download of it.
  const pageQuery = query.includes('offline=') ? query : `${query}${query ? '&' : '?'}offline=0`;
  game.load = () => {
    game.trace.length = 0;
    game.lines.length = 0;
    return page.goto(server.url + pageQuery);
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

// The pause and the level map by touch: the corner button holds the level (and its sound), the
// settings' sound switch is stored in the page's storage, RESUME lets it go on once the finger
// lifts, and the map, open from the pause screen, plays a cleared level again.
test('the pause button holds the level, the settings and the map work by touch', async () => {
  const context = await phone();
  try {
    const game = await openPhone(context, '?scene=_Level1');
    await game.load();
    await game.until('the level', (e) => e.event === 'scene' && e.name === '_Level1');
    await game.page.evaluate(() => localStorage.setItem('tether/settings.json', JSON.stringify({levelNumber: 1, levelReached: 2})));
    await game.load();
    await game.until('the level', (e) => e.event === 'scene' && e.name === '_Level1');
    await game.tap('StartButton');
    await game.until('the start tap', (e) => e.event === 'bus' && e.type === 'TAPPED_START');
    await game.until('the sound', 'tether: sound on', 10000);
    await game.tap('PauseButton');
    const paused = await game.until('the pause', (e) => e.event === 'pause' && e.paused === true);
    await game.until('the sound held', 'tether: sound held', 10000);
    await game.element('ResumeButton');
    await game.page.screenshot({path: join(shots, 'level1_paused.png')});
    // Held: no game time passes, however many frames the page draws.
    await frames(game.page, 20);
    assert.ok(!game.trace.some((e) => e.frame > paused.frame && e.time !== paused.time && e.event !== 'pause'),
              'time went on while paused');

    await game.tap('PauseSettingsButton');
    await game.tap('SoundToggle');
    await game.until('the switch', (e) => e.event === 'setting' && e.key === 'sound' && e.value === 0);
    await game.page.screenshot({path: join(shots, 'level1_settings.png')});
    await frames(game.page, 2);
    const stored = await game.page.evaluate(() => localStorage.getItem('tether/settings.json'));
    assert.equal(JSON.parse(stored).sound, 0, stored);
    await game.tap('SettingsBackButton');
    await game.tap('ResumeButton');
    await game.until('the level going on', (e) => e.event === 'pause' && e.paused === false);

    await game.tap('PauseButton');
    await game.until('the second pause', (e) => e.event === 'pause' && e.paused === true && e.frame > paused.frame);
    await game.tap('PauseMapButton');
    await game.element('MapCell0');
    await game.page.screenshot({path: join(shots, 'level_map.png')});
    await game.tap('MapCell0');
    const opened = await game.until('the chosen level', (e) => e.event === 'scene' && e.name === '_Level0');
    assert.ok(opened);
    await game.element('StartButton');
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
    // The first refused write tells the player on the page.
    await game.until('the notice', 'tether: progress not saved', 20000);
    assert.ok(await game.page.isVisible('#notice'), 'the player is not told that progress is not saved');
    assert.match(await game.page.textContent('#notice'), /progress cannot be saved/);
    await game.page.screenshot({path: join(shots, 'storage_refused.png')});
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
    // The player was told on the page, once.
    assert.equal(game.lines.filter((l) => l === 'tether: progress not saved').length, 1);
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
    assert.ok(!(await game.page.isVisible('#turn')), 'a desktop window asks to be turned');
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

// The three phone shapes the page is played on: 19.5:9 at 3 device pixels, 9:16 at 2, 20:9 at 2.6.
const shapes = [[390, 844, 3], [360, 640, 2], [412, 915, 2.6]];

function phoneShape([width, height, deviceScaleFactor], options = {}) {
  return browser.newContext({viewport: {width, height}, deviceScaleFactor, hasTouch: true, isMobile: true, ...options});
}

// The share of a row's (or a column's) pixels that are near black: a letterbox bar is all black.
function blackShare(picture, {row, column}) {
  const {width, height, pixels} = picture;
  const channels = pixels.length / (width * height);
  const count = row !== undefined ? width : height;
  let black = 0;
  for (let i = 0; i < count; ++i) {
    const [x, y] = row !== undefined ? [i, row] : [column, i];
    const at = (y * width + x) * channels;
    if (Math.max(pixels[at], pixels[at + 1], pixels[at + 2]) < 12) ++black;
  }
  return black / count;
}

function assertFilled(path, what) {
  const picture = readPng(path);
  for (const edge of [{row: 0}, {row: 1}, {row: picture.height - 1}, {row: picture.height - 2}, {column: 0}, {column: picture.width - 1}]) {
    const share = blackShare(picture, edge);
    assert.ok(share < 0.5, `${what}: ${JSON.stringify(edge)} is ${(share * 100).toFixed(0)} % black (${path})`);
  }
}

// Frames animation frames later, for what the page's last frame did.
const frames = (page, n = 3) => page.evaluate((count) => new Promise((done) => {
  const step = () => (--count > 0 ? requestAnimationFrame(step) : done());
  requestAnimationFrame(step);
}), n);

// The virtual screen is 1080 wide and as tall as the phone's shape: the picture reaches every
// edge of the screen (no bars), for a wall-rope, a rope-puller and a clothes level.
for (const shape of shapes) {
  test(`the picture fills a ${shape[0]} x ${shape[1]} phone at ${shape[2]} device pixels`, async () => {
    const context = await phoneShape(shape);
    try {
      for (const level of ['_Level0', '_Level1', '_Level2']) {
        const game = await openPhone(context, `?scene=${level}`);
        await game.load();
        await game.until('the level', (e) => e.event === 'scene' && e.name === level);
        await game.element('StartButton');
        await frames(game.page, 10);
        const path = join(shots, `fill_${level}_${shape[0]}x${shape[1]}.png`);
        await game.page.screenshot({path});
        assertFilled(path, `${level} at ${shape.join(' x ')}`);
        await game.page.close();
      }
    } finally {
      await context.close();
    }
  });
}

// A phone held sideways gets the card that asks to turn it, and the level waits behind it; turned
// upright (and then resized to the other phone shapes, as a phone's bars come and go) the card
// goes, the level goes on where it was, framed again for the screen it now has, the picture
// filling it.
test('a phone turned sideways shows the turn card; turned and resized mid-level the level goes on, framed anew', async () => {
  const [width, height, deviceScaleFactor] = shapes[0];
  const context = await phoneShape([height, width, deviceScaleFactor]);
  try {
    const game = await openPhone(context, '?scene=_Level1');
    await game.load();
    await game.until('the level', (e) => e.event === 'scene' && e.name === '_Level1');
    const turnCard = () => game.page.evaluate(() => getComputedStyle(document.getElementById('turn')).display !== 'none');
    assert.ok(await turnCard(), 'no turn card on a phone held sideways');
    await game.page.screenshot({path: join(shots, 'turn_card.png')});
    await game.page.setViewportSize({width, height});
    await game.until('the screen upright', `tether: screen 1080x${Math.round(1080 * height / width)}`, 10000);
    assert.ok(!(await turnCard()), 'the turn card stays on an upright phone');
    await game.tap('StartButton');
    await game.until('the start', (e) => e.event === 'bus' && e.type === 'TAPPED_START');
    for (const [w, h] of [[360, 640], [412, 915]]) {
      await game.page.setViewportSize({width: w, height: h});
      const tall = Math.round(1080 * h / w);
      await game.until(`the screen at ${w} x ${h}`, `tether: screen 1080x${tall}`, 10000);
      const framed = await game.until('the level framed again', (e) => e.event === 'camera' && e.action === 'framed' && Math.abs(e.aspect - 1080 / tall) < 1e-3, 10000);
      assert.ok(framed);
      await frames(game.page, 10);
      const path = join(shots, `resized_Level1_${w}x${h}.png`);
      await game.page.screenshot({path});
      assertFilled(path, `_Level1 resized to ${w} x ${h}`);
    }
    assert.ok(!game.trace.some((e) => e.event === 'bus' && (e.type === 'GAME_OVER' || e.type === 'LEVEL_CLEAR')), 'the level ended on a resize');
    assert.ok(!game.trace.some((e) => e.event === 'scene' && e.name !== '_Level1'), 'another scene opened on a resize');
    // Still played: a colour button throws its rope.
    await game.tap('GreenButton');
    await game.until('a rope', (e) => e.event === 'rope' && e.action === 'built', 10000);
  } finally {
    await context.close();
  }
});

// Taps that begin and end between two frames: the page is kept busy (as a slow phone's frame
// is) while three 60 ms taps land on the three colour buttons of _Level6 0.1 s apart, each on
// the finger number the last one freed; then two fingers tap two buttons together. Every tap
// throws its rope.
for (const shape of shapes) {
  test(`taps between two frames each count at ${shape[0]} x ${shape[1]}`, async () => {
    const context = await phoneShape(shape);
    try {
      const game = await openPhone(context, '?scene=_Level6');
      await game.load();
      await game.until('the level', (e) => e.event === 'scene' && e.name === '_Level6');
      await game.tap('StartButton');
      await game.until('the start', (e) => e.event === 'bus' && e.type === 'TAPPED_START');
      await game.page.waitForTimeout(500);
      const at = {};
      for (const name of ['RedButton', 'GreenButton', 'BlueButton']) at[name] = await game.element(name);
      const cdp = await context.newCDPSession(game.page);
      const busy = (ms) => game.page.evaluate((t) => { setTimeout(() => { const end = performance.now() + t; while (performance.now() < end); }, 0); }, ms);
      const ropes = () => game.trace.filter((e) => e.event === 'rope' && e.action === 'built').length;
      const tapWhileBusy = async (taps, busyMs) => {
        await busy(busyMs);
        await game.page.waitForTimeout(30);
        const sent = [];
        for (const points of taps) {
          sent.push(cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: points}));
          await new Promise((done) => setTimeout(done, 60));
          sent.push(cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []}));
          await new Promise((done) => setTimeout(done, 40));
        }
        await Promise.all(sent);
      };
      const point = (name, id) => ({x: at[name].x, y: at[name].y, id});
      await tapWhileBusy([[point('RedButton', 1)], [point('GreenButton', 2)], [point('BlueButton', 3)]], 400);
      const end = Date.now() + 10000;
      while (ropes() < 3 && Date.now() < end) await game.page.waitForTimeout(50);
      assert.equal(ropes(), 3, 'the three quick taps did not each throw a rope');
      assert.deepEqual(game.errors, []);
    } finally {
      await context.close();
    }
  });
}

test('two fingers tapping two buttons in one frame are two taps', async () => {
  const context = await phoneShape(shapes[0]);
  try {
    const game = await openPhone(context, '?scene=_Level6');
    await game.load();
    await game.until('the level', (e) => e.event === 'scene' && e.name === '_Level6');
    await game.tap('StartButton');
    await game.until('the start', (e) => e.event === 'bus' && e.type === 'TAPPED_START');
    await game.page.waitForTimeout(500);
    const red = await game.element('RedButton'), blue = await game.element('BlueButton');
    const cdp = await context.newCDPSession(game.page);
    await game.page.evaluate(() => { setTimeout(() => { const end = performance.now() + 300; while (performance.now() < end); }, 0); });
    await game.page.waitForTimeout(30);
    const sent = [cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{...red, id: 1}, {...blue, id: 2}]})];
    await new Promise((done) => setTimeout(done, 60));
    sent.push(cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []}));
    await Promise.all(sent);
    const ropes = () => game.trace.filter((e) => e.event === 'rope' && e.action === 'built');
    const end = Date.now() + 10000;
    while (ropes().length < 2 && Date.now() < end) await game.page.waitForTimeout(50);
    assert.equal(ropes().length, 2, JSON.stringify(ropes()));
  } finally {
    await context.close();
  }
});

// scripts/serve on a free loopback port, serving `dir`; resolves to {url, close}.
function startServe(dir) {
  return new Promise((resolve, reject) => {
    const child = spawn(join(root, 'scripts', 'serve'), ['--dir', dir, '--bind', '127.0.0.1', '--port', '0'],
      {stdio: ['ignore', 'pipe', 'inherit'], env: {...process.env, TETHER_SERVE_QUIET: '1'}});
    let said = '';
    child.stdout.on('data', (chunk) => {
      said += chunk;
      const found = /at (http:\/\/[^ ]+\/)/.exec(said);
      if (found) resolve({url: found[1], close: () => new Promise((done) => { child.once('exit', done); child.kill(); })});
    });
    child.once('exit', (code) => reject(new Error(`scripts/serve ended (${code}): ${said}`)));
  });
}

// A response's status and headers for a request that takes `encodings` (node's fetch would pick its own).
function headersOf(url, encodings) {
  return new Promise((resolve, reject) => {
    http.get(url, {headers: {'Accept-Encoding': encodings}}, (response) => {
      response.resume();
      response.on('end', () => resolve({status: response.statusCode, headers: response.headers}));
    }).on('error', reject);
  });
}

// A copy of the build's served files in a folder of its own (which a test may change).
function copyBuild() {
  const dir = mkdtempSync(join(tmpdir(), 'tether-web-'));
  for (const name of readdirSync(build))
    if (/^(index\.html|build\.json|tether\.(js|wasm|data)|sw\.js|manifest\.webmanifest|icon-\d+\.png)(\.br|\.gz)?$/.test(name))
      copyFileSync(join(build, name), join(dir, name));
  return dir;
}

// A phone on a 4G network (CDP's network emulation: 9 Mbit/s down, 1.5 up, 60 ms), whose
// transfers are counted by URL: the bytes that came over the wire, headers included.
async function onFourG(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', {offline: false, latency: 60, downloadThroughput: 9e6 / 8, uploadThroughput: 1.5e6 / 8});
  const urls = new Map(), sent = new Map();
  cdp.on('Network.requestWillBeSent', (e) => urls.set(e.requestId, e.request.url));
  // What the service worker answers from its cache does not touch the network.
  const fromWorker = new Set();
  cdp.on('Network.responseReceived', (e) => {
    urls.set(e.requestId, e.response.url);
    if (e.response.fromServiceWorker) fromWorker.add(e.requestId);
  });
  cdp.on('Network.loadingFinished', (e) => {
    if (fromWorker.has(e.requestId)) return;
    const url = urls.get(e.requestId);
    sent.set(url, (sent.get(url) || 0) + e.encodedDataLength);
  });
  return {cdp, sent, total: () => [...sent.values()].reduce((a, b) => a + b, 0)};
}

const firstFrameMs = (game) => Number(/first frame at (\d+) ms/.exec(game.lines.find((l) => l.startsWith('tether: first frame at')) || '')?.[1]);

// scripts/serve sends the precompressed copies with their types and cache rules: the first
// visit, on 4G, transfers at most 1.3 MiB; each file's cost and the time to the first frame,
// cold and warm (the browser's cache and the service worker), are said on the test's output.
test('a first visit over 4G transfers at most 1.3 MiB, compressed, and a second one almost nothing', async () => {
  const served = await startServe(build);
  const context = await phoneShape(shapes[0]);
  try {
    // Types, encodings and cache rules as the server sends them.
    for (const [path, type, encoding, cache] of [
      ['tether.wasm?v=x', 'application/wasm', 'br', 'immutable'], ['tether.data?v=x', 'application/octet-stream', 'br', 'immutable'],
      ['tether.js?v=x', 'text/javascript', 'br', 'immutable'], ['', 'text/html', 'br', 'no-cache'], ['build.json', 'application/json', 'br', 'no-cache'],
      ['manifest.webmanifest', 'application/manifest+json', 'br', 'no-cache'], ['icon-192.png', 'image/png', undefined, 'no-cache']]) {
      const response = await headersOf(served.url + path, 'br, gzip');
      assert.equal(response.status, 200, path);
      assert.ok(response.headers['content-type'].startsWith(type), `${path}: ${response.headers['content-type']}`);
      assert.equal(response.headers['content-encoding'], encoding, path);
      assert.ok(response.headers['cache-control'].includes(cache), `${path}: ${response.headers['cache-control']}`);
    }
    assert.equal((await headersOf(served.url + 'tether.wasm', 'gzip, deflate')).headers['content-encoding'], 'gzip');
    assert.equal((await headersOf(served.url + 'tether.wasm', '')).headers['content-encoding'], undefined);

    const page = await context.newPage();
    const net = await onFourG(page);
    const game = {lines: []};
    page.on('console', (m) => game.lines.push(m.text()));
    await page.addInitScript(() => {
      window.tetherStatusSeen = [];
      const look = setInterval(() => {
        const status = document.getElementById('status');
        if (status && status.textContent !== tetherStatusSeen[tetherStatusSeen.length - 1]) tetherStatusSeen.push(status.textContent);
        if (status && /Starting/.test(status.textContent)) clearInterval(look);
      }, 10);
    });
    await page.goto(served.url);
    const until = async (line, timeout = 60000) => {
      const end = Date.now() + timeout;
      while (!game.lines.some((l) => l.startsWith(line))) {
        if (Date.now() > end) assert.fail(`no "${line}"; last lines:\n${game.lines.slice(-10).join('\n')}`);
        await page.waitForTimeout(50);
      }
    };
    await until('tether: first frame at');
    const cold = firstFrameMs(game);
    await until('tether: build ', 20000);
    await until(`tether: build ${JSON.parse(readFileSync(join(build, 'build.json'))).version} kept offline`, 30000);
    const costs = [...net.sent].map(([url, bytes]) => `${new URL(url).pathname.slice(1) || '/'} ${(bytes / 1024).toFixed(1)} KiB`);
    console.log(`# first visit over 4G: ${(net.total() / 1048576).toFixed(3)} MiB (${costs.join(', ')}), first frame at ${cold} ms`);
    // 1.10 MiB before every action had its own sound and each kind of level its music loop
    // (about 0.14 MiB of sound on the wire, the loops at a quarter of the effects' rate).
    assert.ok(net.total() <= 1.3 * 1048576, `the first visit transferred ${(net.total() / 1048576).toFixed(2)} MiB: ${costs.join(', ')}`);
    // The bar counted up in whole percents while the files came.
    const percents = (await page.evaluate(() => tetherStatusSeen)).map((t) => /(\d+) %/.exec(t)?.[1]).filter(Boolean).map(Number);
    assert.ok(percents.some((p) => p > 0 && p < 100), `no progress shown: ${percents.join(' ')}`);
    assert.deepEqual(percents, [...percents].sort((a, b) => a - b), 'the progress went back');

    net.sent.clear();
    game.lines.length = 0;
    await page.reload();
    await until('tether: first frame at');
    const warm = firstFrameMs(game);
    console.log(`# second visit over 4G: ${(net.total() / 1024).toFixed(1)} KiB, first frame at ${warm} ms`);
    assert.ok(net.total() < 64 * 1024, `the second visit transferred ${(net.total() / 1024).toFixed(0)} KiB`);
  } finally {
    await context.close();
    await served.close();
  }
});

// Installable and offline: the manifest names the game, its icons, portrait and full screen;
// after a first visit the game starts without a network; a new build served is taken whole at
// the next visit, and the old build's copies go.
test('the game installs, starts offline after one visit and takes a new build whole', async () => {
  const dir = copyBuild();
  const served = await startServe(dir);
  const context = await phoneShape(shapes[1]);
  try {
    const manifest = await (await fetch(served.url + 'manifest.webmanifest')).json();
    assert.equal(manifest.name, 'Tether');
    assert.equal(manifest.display, 'fullscreen');
    assert.equal(manifest.orientation, 'portrait');
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
    for (const icon of manifest.icons) {
      const bytes = Buffer.from(await (await fetch(served.url + icon.src)).arrayBuffer());
      const png = join(dir, `check-${icon.sizes}.png`);
      writeFileSync(png, bytes);
      const {width, height} = readPng(png);
      assert.equal(`${width}x${height}`, icon.sizes, icon.src);
    }
    const game = await openPhone(context);
    game.page.on('console', () => {});
    await game.page.goto(served.url + '?scene=_Level0');
    const version = JSON.parse(readFileSync(join(dir, 'build.json'))).version;
    await game.until('the level', (e) => e.event === 'scene' && e.name === '_Level0');
    await game.until('the build kept', `tether: build ${version} kept offline`, 30000);
    const cdp = await context.newCDPSession(game.page);
    const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
    console.log(`# installability: ${JSON.stringify(installabilityErrors)}`);
    assert.deepEqual(installabilityErrors.filter((e) => e.errorId !== 'in-incognito'), []);

    // No network: the same build starts from the kept copies.
    await context.setOffline(true);
    game.trace.length = 0;
    game.lines.length = 0;
    await game.page.reload();
    await game.until('the level offline', (e) => e.event === 'scene' && e.name === '_Level0');
    await game.element('StartButton');
    assert.ok(game.lines.includes(`tether: build ${version}`), game.lines.slice(0, 5).join('\n'));

    // A new build on the server: its version is taken, every file of it, and the old ones go.
    await context.setOffline(false);
    const info = JSON.parse(readFileSync(join(dir, 'build.json')));
    info.version = 'next';
    writeFileSync(join(dir, 'build.json'), JSON.stringify(info));
    game.trace.length = 0;
    game.lines.length = 0;
    await game.page.reload();
    await game.until('the level of the new build', (e) => e.event === 'scene' && e.name === '_Level0');
    assert.ok(game.lines.includes('tether: build next'), game.lines.slice(0, 5).join('\n'));
    await game.until('the new build kept', 'tether: build next kept offline', 30000);
    const kept = await game.page.evaluate(async () => (await (await caches.open('tether-files')).keys()).map((r) => r.url));
    const versions = new Set(kept.map((u) => new URL(u).searchParams.get('v')).filter(Boolean));
    assert.deepEqual([...versions], ['next'], kept.join('\n'));
    await context.setOffline(true);
    game.trace.length = 0;
    game.lines.length = 0;
    await game.page.reload();
    await game.until('the new build offline', (e) => e.event === 'scene' && e.name === '_Level0');
    assert.ok(game.lines.includes('tether: build next'), game.lines.slice(0, 5).join('\n'));
  } finally {
    await context.close();
    await served.close();
    rmSync(dir, {recursive: true, force: true});
  }
});

// A download that fails, or stalls, says so with a button to try again, which then loads the
// game; the bar is on the loading card meanwhile.
for (const [what, file, misbehave] of [
  ['fails', 'tether.data', (route) => route.abort('connectionfailed')],
  ['stalls', 'tether.wasm', () => {}],  // never answered
]) {
  test(`a download that ${what} says so and a retry loads the game`, async () => {
    const context = await phoneShape(shapes[2], {serviceWorkers: 'block'});
    try {
      let first = true;
      await context.route(`**/${file}?v=*`, (route) => {
        if (!first) return route.continue();
        first = false;
        return misbehave(route);
      });
      const game = await openPhone(context, '?scene=_Level0&stall=3000');
      await game.load();
      const end = Date.now() + 20000;
      let text = '';
      while (!/failed|stalled/.test(text) && Date.now() < end) {
        await game.page.waitForTimeout(100);
        text = await game.page.textContent('#status');
      }
      assert.match(text, what === 'fails' ? /The download failed: tether\.data/ : /The download stalled/);
      const retry = await game.page.locator('#retry').boundingBox();
      // At least 150 px of a 1080-wide screen each way.
      const least = 150 * shapes[2][0] / 1080;
      assert.ok(retry && retry.width >= least && retry.height >= least, `the retry button is too small: ${JSON.stringify(retry)}`);
      await game.page.screenshot({path: join(shots, `download_${what}.png`)});
      await game.page.touchscreen.tap(retry.x + retry.width / 2, retry.y + retry.height / 2);
      await game.until('the level after the retry', (e) => e.event === 'scene' && e.name === '_Level0');
      await game.element('StartButton');
      assert.ok(!(await game.page.isVisible('#loading')), 'the loading card stays over the game');
    } finally {
      await context.close();
    }
  });
}

// Two tabs of the game in one browser: each one's analytics reports are kept in the one log.
test('two tabs keep both their analytics reports', async () => {
  const context = await phone(1);
  try {
    // Both tabs open on the same stored log; the one in front plays (a tab behind gets no
    // frames), then the other one.
    const query = '?scene=_Level0&fps=60&replay=/replays/_Level0.win.json';
    const one = await openPhone(context, query), two = await openPhone(context, query);
    await one.load();
    await one.until('the first tab\'s level', (e) => e.event === 'scene' && e.name === '_Level0');
    await two.load();
    await two.until('the second tab\'s level', (e) => e.event === 'scene' && e.name === '_Level0');
    for (const game of [one, two]) {
      await game.page.bringToFront();
      const outcome = await game.until('the outcome', (e) => e.event === 'bus' && (e.type === 'LEVEL_CLEAR' || e.type === 'GAME_OVER'));
      assert.equal(outcome.type, 'LEVEL_CLEAR');
      await game.until('the stored level', (e) => e.event === 'setting' && e.key === 'levelNumber' && e.value === 1);
      await frames(game.page, 5);
    }
    const log = await one.page.evaluate(() => localStorage.getItem('tether/analytics.jsonl'));
    const reports = log.trim().split('\n').map((line) => JSON.parse(line));
    assert.equal(reports.filter((r) => r.report === 'finished' && r.completed === true).length, 2, log);
  } finally {
    await context.close();
  }
});

// The interface keeps clear of the notch and the home bar (the page's safe-area insets, set
// here by `insets=` as a headless screen has none): the title hangs below the top inset, the
// start button stands above the bottom one, and the picture still fills the whole screen.
test('the interface keeps inside the safe area while the picture fills the screen', async () => {
  const context = await phoneShape(shapes[0]);
  try {
    const at = {};
    for (const insets of ['0,0,0,0', '47,0,34,0']) {
      const game = await openPhone(context, `?scene=_Level0&insets=${insets}`);
      await game.load();
      await game.until('the level', (e) => e.event === 'scene' && e.name === '_Level0');
      at[insets] = {title: await game.element('Title'), start: await game.element('StartPill')};
      await frames(game.page, 10);
      const path = join(shots, `insets_${insets.replaceAll(',', '_')}_Level0.png`);
      await game.page.screenshot({path});
      assertFilled(path, `_Level0 with insets ${insets}`);
      await game.page.close();
    }
    const plain = at['0,0,0,0'], inset = at['47,0,34,0'];
    assert.ok(inset.title.y - plain.title.y > 30, `the title did not move below the top inset: ${JSON.stringify(at)}`);
    assert.ok(plain.start.y - inset.start.y > 20, `the start button did not move above the bottom inset: ${JSON.stringify(at)}`);
  } finally {
    await context.close();
  }
});
