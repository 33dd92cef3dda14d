// The offline copy of one build of the page. Its list of files (content-hashed names) and its
// version are written in by the packaging step, so a new build is a new worker: the browser
// installs it beside the running one, and it takes over only once every page of the old build
// is closed, on the next start, never in the middle of a run.
const VERSION = '/*ML_VERSION*/';
const FILES = /*ML_FILES*/[];
const CACHE = 'marchlight-' + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((keys) => Promise.all(
    keys.filter((k) => k.startsWith('marchlight-') && k !== CACHE).map((k) => caches.delete(k)))));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The page itself whatever its query (?seed=5); the build's files by name; anything else
  // (driver scripts, remote configuration) from the network as usual.
  const lookup = request.mode === 'navigate'
    ? caches.open(CACHE).then((cache) => cache.match('./'))
    : caches.open(CACHE).then((cache) => cache.match(request));
  event.respondWith(lookup.then((hit) => hit || fetch(request)));
});
