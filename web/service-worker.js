// Keeps the page's files, so that a page opened once opens again without a
// network. The network comes first, so a served update is seen at once; the
// kept copy answers only when the network does not.
'use strict';

const kept_files = 'twin-page';
const page_files = ['./', 'index.html', 'page.js', 'manifest.webmanifest', 'icon.svg',
  'orvante.js', 'orvante.wasm', 'pelumis.js', 'pelumis.wasm'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kept_files).then((cache) => cache.addAll(page_files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The program's name is in the query; every program shares the one page.
  const url = new URL(request.url);
  url.search = '';
  event.respondWith(fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      event.waitUntil(caches.open(kept_files).then((cache) => cache.put(url.href, copy)));
    }
    return response;
  }).catch(() => caches.match(url.href).then((kept) => kept || Response.error())));
});
