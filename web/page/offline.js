// The page kept for use without a network, where the browser keeps one: by
// the worker of service-worker.js, from a page sent over HTTPS (or from the
// computer itself). Elsewhere, as on a school's plain-HTTP server, the page
// says once that the single file is the way to have it offline.
import { show_text, text_parts } from './languages.js';

const page_version = document.querySelector('meta[name="twin-page-version"]').content;
const offline_copy = document.getElementById('offline-copy');
const offline_note = document.getElementById('offline-note');

function no_offline_copy() {
  const file = offline_copy.querySelector('a').getAttribute('href');
  show_text(offline_note, () => {
    const link = document.createElement('a');
    link.href = file;
    link.download = file;
    link.textContent = file;
    return text_parts('offline.unavailable', { file: link });
  });
  offline_note.hidden = false;
}

const gone = (response) => response.status === 404 || response.status === 410;

// The server no longer has the worker: the page's site has moved on, and
// nothing kept of it stays.
async function follow_server() {
  const response = await fetch('service-worker.js', { cache: 'no-store' }).catch(() => null);
  if (!response || !gone(response)) return;
  await (await navigator.serviceWorker.getRegistration())?.unregister();
  for (const name of await caches.keys()) if (name.startsWith('twin-page')) await caches.delete(name);
}

let asked = false;

// Registered once the first picture is shown, so that on a slow network it
// takes nothing from the files the picture needs.
export function keep_for_offline() {
  if (asked || page_start.self_contained) return;
  asked = true;
  if (!window.isSecureContext || !('serviceWorker' in navigator)) {
    no_offline_copy();
    return;
  }
  // A page the worker already kept asks it to look for a new version at
  // once: one that was short of a file at an earlier visit takes over as
  // soon as it is whole.
  const kept_before = navigator.serviceWorker.controller !== null;
  requestAnimationFrame(() => setTimeout(() => {
    if (kept_before) navigator.serviceWorker.getRegistration().then((registration) => registration?.update()).catch(() => {});
    navigator.serviceWorker.register('service-worker.js').catch((error) => {
      if (error?.name === 'SecurityError') no_offline_copy();
      else follow_server().catch(() => {});
    });
  }));
}

// Whether the worker keeps a whole version other than this page's, which a
// file did not reach whole: it then answers with that one from now on, until
// this one is whole on the server.
export function other_version_kept() {
  const worker = navigator.serviceWorker?.controller;
  if (!worker) return Promise.resolve(false);
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = ({ data }) => resolve(Boolean(data?.kept) && data.kept !== page_version);
    worker.postMessage({ incomplete: page_version }, [channel.port2]);
    setTimeout(resolve, 2000, false);
  });
}

// The single file needs no offer of itself.
if (page_start.self_contained) offline_copy.hidden = true;
