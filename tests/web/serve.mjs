// A small static server for the browser build, on the loopback address only.
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import {extname, join, normalize, sep} from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

// Serves `dir` on 127.0.0.1 at a free port, and each folder of `mounts` ({'/replays/': DIR})
// under its path; resolves to {url, close}.
export function serve(dir, mounts = {}) {
  const server = createServer(async (request, response) => {
    let path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    let base = dir;
    for (const [prefix, mounted] of Object.entries(mounts))
      if (path.startsWith(prefix)) [base, path] = [mounted, path.slice(prefix.length - 1)];
    const file = normalize(join(base, path === '/' ? 'index.html' : path));
    if (!file.startsWith(normalize(base) + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      // Cross-origin isolation (everything is served from this origin) gives the page the
      // browser's fine clock: performance.now() in steps of 5 us instead of 100 us, which the
      // game's per-phase frame times need.
      response.writeHead(200, {
        'Content-Type': types[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store',
        'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp',
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      resolve({url: `http://127.0.0.1:${port}/`, close: () => new Promise((done) => server.close(done))});
    });
  });
}
