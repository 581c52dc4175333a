// What a phone downloads, the time to the first frame, and the frame time of each level played
// by its winning replay, in headless Chromium (WebGL 2 in SwiftShader) beside the native
// headless runner. Both run the same frames at 60 frames a second with the engine's per-phase
// profile (the page's `profile=1`, the runner's --profile): the browser's frame includes the
// drawing's GL calls (its "render" phase), the native headless runner draws nothing. Needs
// build-web/ (scripts/build-web), build/ (scripts/build) and the browser test's packages
// (tests/web/run installs them).
//
//   node bench/web/frame_time.mjs [FRAMES [LEVEL...]]   (600 frames; every level with a win replay)
import {execFileSync, spawnSync} from 'node:child_process';
import {existsSync, readFileSync, mkdtempSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {brotliCompressSync, constants, gzipSync} from 'node:zlib';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const require = createRequire(join(root, 'tests', 'web', 'package.json'));
const {chromium} = require('playwright-core');
const {serve} = await import(join(root, 'tests', 'web', 'serve.mjs'));

const frames = Number(process.argv[2] || 600);
const build = join(root, 'build-web');
const native = join(root, 'build', 'app', 'tether');
// The levels named, else every level of the build list that has a winning replay.
const levels = process.argv.length > 3 ? process.argv.slice(3) : JSON.parse(readFileSync(join(root, 'content', 'build.json'), 'utf8')).scenes
  .filter((scene) => existsSync(join(root, 'tests', 'replays', `${scene}.win.json`)));

// The download as served, and as a server that compresses it would send it.
const kib = (n) => `${(n / 1024).toFixed(0).padStart(6)} KiB`;
const sum = {raw: 0, gzip: 0, brotli: 0};
for (const file of ['index.html', 'tether.js', 'tether.wasm', 'tether.data']) {
  const bytes = readFileSync(join(build, file));
  const size = {raw: bytes.length, gzip: gzipSync(bytes, {level: 9}).length,
    brotli: brotliCompressSync(bytes, {params: {[constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length}}).length};
  for (const k in sum) sum[k] += size[k];
  console.log(`${file.padEnd(12)} ${kib(size.raw)}, gzip -9 ${kib(size.gzip)}, brotli -q 11 ${kib(size.brotli)}`);
}
console.log(`${'download'.padEnd(12)} ${kib(sum.raw)}, gzip -9 ${kib(sum.gzip)}, brotli -q 11 ${kib(sum.brotli)}`);

// The engine's profile table ("  phase  median  worst" lines) as {phase: [median, worst]}.
function profileOf(lines) {
  const at = lines.findIndex((l) => l.startsWith('profile: '));
  const table = {};
  if (at < 0) return table;
  for (const line of lines.slice(at + 1)) {
    const m = /^\s+(\S.*?)\s+([\d.]+)\s+([\d.]+)$/.exec(line);
    if (!m) break;
    table[m[1]] = [Number(m[2]), Number(m[3])];
  }
  return table;
}
const phases = ['particles', 'rigid bodies', 'update', 'render', 'frame'];
const show = (table) => phases.map((p) => `${p} ${table[p] ? table[p][0].toFixed(3) : '-'}`).join(', ');

const server = await serve(build, {'/replays/': join(root, 'tests', 'replays')});
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || execFileSync('which', ['chromium'], {encoding: 'utf8'}).trim(), headless: true,
  args: ['--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
});
try {
  console.log(`ms per frame, median over ${frames} frames of the winning replay at 60 fps`);
  for (const level of levels) {
    const context = await browser.newContext({viewport: {width: 360, height: 640}, deviceScaleFactor: 3, hasTouch: true, isMobile: true});
    const page = await context.newPage();
    const lines = [];
    page.on('console', (m) => lines.push(...m.text().split('\n')));
    const started = Date.now();
    await page.goto(`${server.url}?scene=${level}&fps=60&frames=${frames}&profile=1&replay=/replays/${level}.win.json`);
    while (!lines.some((l) => l.startsWith('tether: stopped') || l.startsWith('tether: the game')) && Date.now() - started < 300000)
      await page.waitForTimeout(200);
    const isolated = await page.evaluate(() => crossOriginIsolated);
    await context.close();
    const first = lines.find((l) => l.startsWith('tether: first frame'));
    const work = lines.filter((l) => l.startsWith('tether: frame work')).pop();

    // The native run of the same frames; --profile writes its table to standard error.
    const dir = mkdtempSync(join(tmpdir(), 'tether-bench-'));
    const run = spawnSync(native, ['--headless', '--scene', level, '--frames', String(frames), '--profile', '--replay',
      join(root, 'tests', 'replays', `${level}.win.json`), '--data-dir', dir], {encoding: 'utf8'});
    rmSync(dir, {recursive: true, force: true});
    if (run.status !== 0) throw new Error(`${native} ${level}: status ${run.status}\n${run.stderr}`);
    const nativeTable = profileOf(run.stderr.split('\n'));
    const nativeOutcome = JSON.parse(run.stdout.trim().split('\n').pop()).outcome;
    console.log(`${level}: ${first ? first.replace('tether: ', '') : 'no first frame'}${isolated ? '' : ' (coarse clock: not cross-origin isolated)'}`);
    console.log(`  browser: ${show(profileOf(lines))}; frame callback ${work ? work.replace('tether: frame work ', '') : '-'}`);
    console.log(`  native:  ${show(nativeTable)}; ${nativeOutcome} after ${frames} frames`);
  }
} finally {
  await browser.close();
  await server.close();
}
