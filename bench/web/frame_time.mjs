// What a phone downloads, the time to the first frame, and the frame time of each level played
// by its winning replay, in headless Chromium (WebGL 2 in SwiftShader) beside the native
// headless runner. Needs build-web/ (scripts/build-web), build/ (scripts/build) and the browser
// test's packages (tests/web/run installs them).
//
//   node bench/web/frame_time.mjs [FRAMES]     (default 600 frames a level)
import {execFileSync} from 'node:child_process';
import {readFileSync, mkdtempSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {gzipSync} from 'node:zlib';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const require = createRequire(join(root, 'tests', 'web', 'package.json'));
const {chromium} = require('playwright-core');
const {serve} = await import(join(root, 'tests', 'web', 'serve.mjs'));

const frames = Number(process.argv[2] || 600);
const build = join(root, 'build-web');
const native = join(root, 'build', 'app', 'tether');
const levels = ['_Level0', '_Level1', '_Level5', '_Level12'];

let total = 0, totalGzip = 0;
for (const file of ['index.html', 'tether.js', 'tether.wasm', 'tether.data']) {
  const bytes = readFileSync(join(build, file));
  const gz = gzipSync(bytes, {level: 9}).length;
  total += bytes.length;
  totalGzip += gz;
  console.log(`${file.padEnd(12)} ${(bytes.length / 1024).toFixed(0).padStart(6)} KiB, gzip -9 ${(gz / 1024).toFixed(0).padStart(6)} KiB`);
}
console.log(`${'download'.padEnd(12)} ${(total / 1024).toFixed(0).padStart(6)} KiB, gzip -9 ${(totalGzip / 1024).toFixed(0).padStart(6)} KiB`);

const server = await serve(build, {'/replays/': join(root, 'tests', 'replays')});
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || execFileSync('which', ['chromium'], {encoding: 'utf8'}).trim(), headless: true,
  args: ['--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
});
try {
  for (const level of levels) {
    const context = await browser.newContext({viewport: {width: 360, height: 640}, deviceScaleFactor: 3, hasTouch: true, isMobile: true});
    const page = await context.newPage();
    const lines = [];
    page.on('console', (m) => lines.push(m.text()));
    const started = Date.now();
    await page.goto(`${server.url}?scene=${level}&fps=60&frames=${frames}&replay=/replays/${level}.win.json`);
    while (!lines.some((l) => l.startsWith('tether: stopped') || l.startsWith('tether: the game')) && Date.now() - started < 300000)
      await page.waitForTimeout(200);
    await context.close();
    const first = lines.find((l) => l.startsWith('tether: first frame'));
    const work = lines.filter((l) => l.startsWith('tether: frame work')).pop();
    const outcome = lines.map((l) => { try { return JSON.parse(l); } catch { return null; } })
      .find((e) => e && e.event === 'bus' && (e.type === 'LEVEL_CLEAR' || e.type === 'GAME_OVER'));

    // The native run's time less that of a one-frame run (start-up and loading), per frame.
    const nativeRun = (n) => {
      const dir = mkdtempSync(join(tmpdir(), 'tether-bench-'));
      const t0 = process.hrtime.bigint();
      const out = execFileSync(native, ['--headless', '--scene', level, '--frames', String(n), '--replay',
        join(root, 'tests', 'replays', `${level}.win.json`), '--data-dir', dir], {encoding: 'utf8'});
      const ms = Number(process.hrtime.bigint() - t0) / 1e6;
      rmSync(dir, {recursive: true, force: true});
      return {ms, summary: out.trim().split('\n').pop()};
    };
    const startUp = Math.min(nativeRun(1).ms, nativeRun(1).ms);
    const {ms, summary} = nativeRun(frames);
    const nativeMs = (ms - startUp) / (frames - 1);
    console.log(`${level}: browser ${work ? work.replace('tether: frame work ', '') : 'no figure'}; ${first ? first.replace('tether: ', '') : ''}; ` +
      `outcome ${outcome ? outcome.type : 'NONE'} | native headless ${nativeMs.toFixed(2)} ms a frame (no drawing), ${JSON.parse(summary).outcome}`);
  }
} finally {
  await browser.close();
  await server.close();
}
