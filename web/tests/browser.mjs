// What the page's tests share: the built page served on localhost, the
// engine under test (engines.mjs), and the canvas read back as colour numbers
// to compare with the headless backend's screens.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { gzipSync } from 'node:zlib';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { describe as node_describe } from 'node:test';

import { engine_missing, launch_engine } from './engines.mjs';

export { chromium_is_playwrights, device_needs, engine, has, launch_playwright_chromium, needs } from './engines.mjs';

// Where this system has no such browser, the engine's tests say so and are
// skipped (ctest's SKIP_RETURN_CODE).
if (engine_missing) {
  console.log(`skipped: this system has ${engine_missing}`);
  process.exit(77);
}

export const page_dir = required('TWIN_WEB_PAGE');
const screen_dump = process.env.TWIN_SCREEN_DUMP;

// With TWIN_WEB_GROUP, only the top-level group of that name runs, so that
// ctest runs the groups side by side, each in a node of its own with its own
// browser and server.
const only_group = process.env.TWIN_WEB_GROUP;
let group_depth = 0;
let only_group_found = false;
export function describe(name, body) {
  if (group_depth === 0 && only_group !== undefined) {
    if (name !== only_group) return undefined;
    only_group_found = true;
  }
  return node_describe(name, (...context) => {
    ++group_depth;
    try {
      return body(...context);
    } finally {
      --group_depth;
    }
  });
}
// Checked once the test file has declared its groups, before any runs.
if (only_group !== undefined) {
  setImmediate(() => {
    if (only_group_found) return;
    console.error(`TWIN_WEB_GROUP names no group: "${only_group}"`);
    process.exit(1);
  });
}

function required(variable) {
  const value = process.env[variable];
  if (!value) throw new Error(`${variable} is not set`);
  return value;
}

// .wasm goes out as plain bytes, as from a server that does not know the
// type, since the page must not depend on it.
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/octet-stream',
  '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json', '.json': 'application/json',
  '.png': 'image/png', '.xml': 'text/xml',
};

// The folder on a local port, as an ordinary static server gives it. Its mode
// can change while it runs: 'up'; 'down', every request cut as on a lost
// network; 'stalled', every request taken and never answered; 'portal', every
// request answered 200 with a login page, as a captive portal does.
// With `compress`, as a server set up as docs/serving.md shows: each file goes out
// as its brotli (.br) or gzip (.gz) copy beside it where the browser accepts
// that, else gzipped here, and .wasm as application/wasm.
// set_answer(path, { status, headers, body }) answers that path so instead of
// from the folder; set_headers(headers) adds headers to every file's answer.
export function serve(served, { compress = false } = {}) {
  const state = { folder: resolve(served), mode: 'up', headers: {} };
  const answers = new Map();
  const compressed = new Map();
  // The headers of the last answer to each file, by its path without the leading /.
  const sent = new Map();
  // [encoding, bytes] of `file`: its copy beside it, brotli first, else gzipped here.
  function compressed_copy(file, body, accepted) {
    for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
      if (!accepted.includes(encoding)) continue;
      try {
        return [encoding, readFileSync(file + suffix)];
      } catch {}
    }
    if (!accepted.includes('gzip')) return [null, body];
    if (!compressed.has(file)) compressed.set(file, gzipSync(body, { level: 6 }));
    return ['gzip', compressed.get(file)];
  }
  const server = createServer((request, response) => {
    if (state.mode === 'down') {
      request.socket.destroy();
      return;
    }
    if (state.mode === 'stalled') return;
    if (state.mode === 'portal') {
      response.writeHead(200, { 'Content-Type': 'text/html' })
        .end('<!doctype html><title>Log in</title><p>Log in to the school network');
      return;
    }
    const path = new URL(request.url, 'http://localhost').pathname;
    const answer = answers.get(path);
    if (answer) {
      response.writeHead(answer.status, answer.headers).end(answer.body ?? '');
      return;
    }
    const file = normalize(join(state.folder, path === '/' ? 'index.html' : path));
    let body;
    let modified;
    try {
      if (!file.startsWith(state.folder + sep)) throw new Error('outside');
      body = readFileSync(file);
      modified = statSync(file).mtime.toUTCString();
    } catch {
      response.writeHead(404).end();
      return;
    }
    // Last-Modified and no Cache-Control: the browser's cache guesses how long a file stays fresh.
    const headers = { 'Content-Type': types[extname(file)] || 'application/octet-stream', 'Last-Modified': modified,
      ...state.headers };
    if (compress && extname(file) === '.wasm') headers['Content-Type'] = 'application/wasm';
    const accepted = (request.headers['accept-encoding'] || '').split(',').map((part) => part.trim().split(';')[0]);
    if (compress && extname(file) !== '.png') {
      const [encoding, compressed_body] = compressed_copy(file, body, accepted);
      if (encoding) {
        body = compressed_body;
        headers['Content-Encoding'] = encoding;
        headers.Vary = 'Accept-Encoding';
      }
    }
    sent.set(path.replace(/^\//, '') || 'index.html', headers);
    response.writeHead(200, headers).end(body);
  });
  return new Promise((resolve_server) => {
    server.listen(0, '127.0.0.1', () => {
      resolve_server({
        url: `http://127.0.0.1:${server.address().port}/`,
        set_mode: (mode) => { state.mode = mode; },
        set_down: (down) => { state.mode = down ? 'down' : 'up'; },
        set_folder: (folder) => { state.folder = resolve(folder); },
        set_answer: (path, answer) => { answers.set(path, answer); },
        set_headers: (headers) => { state.headers = headers; },
        sent_headers: (file) => sent.get(file),
        close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
      });
    });
  });
}

export const launch = launch_engine;

// The headless backend's screen for `program` after the presses, each
// "MS:KEY", as base64 of 640 x 480 colour numbers; or, given
// ['--first-pause'], the screen at its first pause.
export function headless_screen(program, presses = []) {
  if (!screen_dump) throw new Error('TWIN_SCREEN_DUMP is not set');
  const folder = mkdtempSync(join(tmpdir(), 'twin-screen-'));
  try {
    const file = join(folder, 'screen');
    execFileSync(screen_dump, [program, file, ...presses], { stdio: ['ignore', 'inherit', 'inherit'] });
    return readFileSync(file).toString('base64');
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Put in every page before it loads: a canvas of the page's own thread as
// colour numbers of `colours` (0xRRGGBB by number), 255 for any other colour;
// the screen so, in the VGA palette unless another is given (null before the
// program has the canvas); and how many pixels differ from a screen. The
// screen's pixels are the PNG the page saves, decoded: the one way to read
// them wherever the program draws, on the page's canvas or in its worker.
function canvas_readers(palette) {
  window.twin_canvas_numbers = (canvas, colours) => {
    const index_of = new Map(colours.map((rgb, index) => [rgb, index]));
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const numbers = new Uint8Array(rgba.length / 4);
    for (let i = 0; i < numbers.length; ++i)
      numbers[i] = index_of.get((rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2]) ?? 255;
    return numbers;
  };
  window.twin_screen = async (table = palette) => {
    const picture = typeof screen_picture === 'function' ? await screen_picture() : null;
    if (!picture) return null;
    const image = await createImageBitmap(picture);
    const canvas = new OffscreenCanvas(image.width, image.height);
    canvas.getContext('2d').drawImage(image, 0, 0);
    return window.twin_canvas_numbers(canvas, table);
  };
  window.twin_differences = async (expected_base64) => {
    const expected = Uint8Array.from(atob(expected_base64), (c) => c.charCodeAt(0));
    const shown = await window.twin_screen();
    if (!shown || shown.length !== expected.length) return { count: expected.length, first: null };
    let count = 0;
    let first = null;
    for (let i = 0; i < expected.length; ++i) {
      if (shown[i] === expected[i]) continue;
      if (!first) first = { column: i % 640, row: Math.floor(i / 640), shown: shown[i], expected: expected[i] };
      ++count;
    }
    return { count, first };
  };
}

// Put in every page before it loads: the media queries the page listens to,
// and twin_media_changed(), which tells each whose answer has changed, as a
// browser does, and returns their texts.
function media_listeners() {
  const listened = [];
  const match_media = window.matchMedia.bind(window);
  window.matchMedia = (query) => {
    const list = match_media(query);
    const add = list.addEventListener.bind(list);
    list.addEventListener = (type, listener, options) => {
      if (type === 'change') listened.push({ query, list, listener, matched: list.matches, once: options?.once });
      add(type, listener, options);
    };
    return list;
  };
  window.twin_media_changed = () => {
    const changed = listened.filter((entry) => entry.list.matches !== entry.matched);
    for (const entry of changed) {
      entry.matched = entry.list.matches;
      if (entry.once) listened.splice(listened.indexOf(entry), 1);
      entry.listener(new MediaQueryListEvent('change', { media: entry.query, matches: entry.list.matches }));
    }
    return changed.map((entry) => entry.query);
  };
}

// A fresh browser context with one page, not yet opened; `device` is
// Playwright's context options (viewport, deviceScaleFactor, hasTouch,
// isMobile, locale), or a viewport.
export async function new_page(browser, device = { viewport: { width: 1000, height: 800 } }) {
  const opened = await browser.new_tab(device.viewport ? device : { viewport: device });
  await opened.page.addInitScript(canvas_readers, palette);
  await opened.page.addInitScript(media_listeners);
  return opened;
}

// The page at `?query` ("orvante", "pelumis" or anything else) in a fresh context.
export async function open_program(browser, server, query, device) {
  const opened = await new_page(browser, device);
  await opened.page.goto(`${server.url}?${query}`);
  return opened;
}

// The VGA palette as the tests expect it, 0xRRGGBB by colour number.
export const palette = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];

// Waits until the canvas shows `expected` (base64 colour numbers) exactly, or
// fails with how far it is from it.
export async function until_screen(page, expected, timeout = 20000) {
  try {
    await page.waitForFunction(async (screen) => (await window.twin_differences(screen)).count === 0, expected,
      { polling: 50, timeout });
  } catch (error) {
    const differences = await page.evaluate((screen) => window.twin_differences(screen), expected);
    throw new Error(`the canvas differs in ${differences.count} pixels, first ${JSON.stringify(differences.first)}`,
      { cause: error });
  }
}

export async function until_screen_differs(page, from, timeout = 20000) {
  await page.waitForFunction(async (screen) => (await window.twin_differences(screen)).count > 0, from,
    { polling: 50, timeout });
}

export async function status_text(page) {
  return page.evaluate(() => document.getElementById('status').textContent);
}

export async function until_status(page, pattern, timeout = 20000) {
  try {
    await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('status').textContent),
      pattern.source, { polling: 20, timeout });
  } catch (error) {
    throw new Error(`the status line reads "${await status_text(page)}", not ${pattern}`, { cause: error });
  }
}

// Waits until the program waits for a key: a press before that, while it
// still draws or pauses, is only queued and ends no wait.
export async function until_waiting(page, timeout = 20000) {
  await page.waitForFunction(() => document.getElementById('screen').dataset.waiting === 'key', null,
    { polling: 20, timeout });
}
