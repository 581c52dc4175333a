// The browser build's simulation gives the same bits as the plain path, played under node by
// build-web/determinism/ (scripts/build-web builds it from the page's own sources and compiler
// flags): determinism.js with the page's lanes (WebAssembly SIMD), determinism_plain.js with the
// particle core's plain-array lanes. The peer workloads (the particle core alone) must end with
// the hashes pinned in tests/determinism/hashes.json, in both; every win replay must end
// LEVEL_CLEAR with the same "stateHash" in both. (A game run's hash takes in Bullet, built here
// from source and natively Debian's library, and the C library's functions: the browser's replay
// hashes are its own, not the native pins.) A failure names the workload or the replay.
//
//   node --test tests/web/determinism.test.mjs      (TETHER_WEB_BUILD=DIR for another build-web/)
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFile} from 'node:child_process';
import {existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {promisify} from 'node:util';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = process.env.TETHER_WEB_BUILD || join(root, 'build-web');
const table = JSON.parse(readFileSync(join(root, 'tests', 'determinism', 'hashes.json'), 'utf8'));
const replays = join(root, 'tests', 'replays');
const run = promisify(execFile);
const lanes = {simd: 'determinism.js', plain: 'determinism_plain.js'};

async function node(path, ...args) {
  const program = join(build, 'determinism', lanes[path]);
  assert.ok(existsSync(program), `no ${program} (run scripts/build-web)`);
  const {stdout} = await run(process.execPath, [program, ...args], {encoding: 'utf8', maxBuffer: 64 << 20, timeout: 240000});
  return JSON.parse(stdout.trim().split('\n').pop());
}

for (const path of Object.keys(lanes)) {
  test(`the peer workloads end with their pinned bits in the browser build (${path} lanes)`, async () => {
    const got = await node(path, 'workloads');
    assert.deepEqual(Object.keys(got).sort(), Object.keys(table.workloads).sort());
    for (const [workload, pinned] of Object.entries(table.workloads))
      assert.equal(got[workload], pinned, `workload ${workload} moved on the browser's ${path} lanes: ${got[workload]}, pinned ${pinned}`);
  });
}

// The win replays that tests/determinism checks natively (_LevelN.win*.json), two at a time (each on both programs at once).
const wins = readdirSync(replays).filter((f) => /^_Level\d+\.win[^.]*\.json$/.test(f)).sort();

async function play(path, file, level) {
  const dir = mkdtempSync(join(tmpdir(), 'tether-web-determinism-'));
  try {
    writeFileSync(join(dir, 'settings.json'), JSON.stringify({levelNumber: level}));
    return await node(path, 'replay', `_Level${level}`, join(replays, file), dir);
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

test('every win replay wins in the browser build and ends with the same state on both lanes', {concurrency: 2}, async (t) => {
  assert.ok(wins.length > 0, `no win replays in ${replays}`);
  await Promise.all(wins.map((file) => t.test(file.replace(/\.json$/, ''), async () => {
    const name = file.replace(/\.json$/, '');
    const level = Number(/^_Level(\d+)\./.exec(file)[1]);
    const [simd, plain] = await Promise.all([play('simd', file, level), play('plain', file, level)]);
    assert.equal(simd.outcome, 'LEVEL_CLEAR', `${name} ended ${simd.outcome}${simd.error ? `: ${simd.error}` : ''}`);
    assert.notEqual(simd.levelNumber, level, `${name} did not move the stored level on`);
    assert.equal(simd.stateHash, plain.stateHash,
      `${name}: the SIMD lanes end in ${simd.stateHash} after ${simd.frames} frames, the plain lanes in ${plain.stateHash} after ${plain.frames}`);
  })));
});
