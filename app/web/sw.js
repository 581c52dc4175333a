// The game kept for visits without a network. Every build's files are fetched under their
// build's version (`tether.wasm?v=VERSION`, from build.json), so a version's copies never
// change: they are answered from the cache once kept. build.json and the page itself go to the
// network first, so a new build is taken as soon as it is served; without a network the last
// build that started whole is used: its own build.json is kept only when the page reports
// that build running, so an offline visit never meets a version whose files are not all kept.
// Then the caches of other builds go, which never mixes old and new.
const FILES = 'tether-files';   // versioned files, by URL, and the page and its icons
const KEPT = 'tether-kept';     // build.json of the build that last started whole

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

function isVersioned(url) { return url.origin === location.origin && url.searchParams.has('v'); }

// `key`: the URL the copy is kept under (the page is one, whatever its query).
async function networkFirst(request, cacheName, keep, key = request) {
  try {
    const response = await fetch(request);
    if (response.ok && keep) await (await caches.open(cacheName)).put(key, response.clone());
    return response;
  } catch (error) {
    const kept = await (await caches.open(cacheName)).match(key, {ignoreSearch: true});
    if (kept) return kept;
    throw error;
  }
}

async function cacheFirst(request) {
  const cache = await caches.open(FILES);
  const kept = await cache.match(request);
  if (kept) return kept;
  const response = await fetch(request);
  if (response.ok) await cache.put(request, response.clone());
  return response;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== location.origin) return;
  const name = url.pathname.slice(url.pathname.lastIndexOf('/') + 1);
  if (isVersioned(url)) event.respondWith(cacheFirst(request));
  else if (name === 'build.json') event.respondWith(networkFirst(request, KEPT, false));
  else if (request.mode === 'navigate' || name === '' || name === 'index.html')
    event.respondWith(networkFirst(request, FILES, true, new URL('./', self.registration.scope).href));
  else if (/\.(png|webmanifest)$/.test(name)) event.respondWith(networkFirst(request, FILES, true));
});

// The page says which build it started: that build is the one kept; other builds' files go.
self.addEventListener('message', (event) => {
  const version = event.data && event.data.kept;
  if (!version) return;
  event.waitUntil((async () => {
    const files = await caches.open(FILES);
    const scope = self.registration.scope;
    for (const name of ['tether.js', 'tether.wasm', 'tether.data']) {
      const url = new URL(`${name}?v=${encodeURIComponent(version)}`, scope).href;
      if (!(await files.match(url))) await files.add(url);
    }
    // The page and its icons, for a first visit that the worker did not yet answer.
    for (const name of ['./', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png']) {
      const url = new URL(name, scope).href;
      if (!(await files.match(url))) await files.add(url).catch(() => {});
    }
    for (const request of await files.keys()) {
      const url = new URL(request.url);
      if (url.searchParams.has('v') && url.searchParams.get('v') !== version) await files.delete(request);
    }
    const info = await fetch(new URL('build.json', scope).href, {cache: 'no-cache'}).then((r) => r.json()).catch(() => null);
    if (info && info.version === version) {
      await (await caches.open(KEPT)).put(new URL('build.json', scope).href, new Response(JSON.stringify(info), {headers: {'Content-Type': 'application/json'}}));
    }
    const client = event.source;
    if (client) client.postMessage({keptOffline: version});
  })());
});
