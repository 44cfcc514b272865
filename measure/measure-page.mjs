// Measures what a student feels of the web page in Chromium, each figure beside
// a floor measured in the same run:
// - first complete picture of orvante, from navigation to the frame that shows
//   it (the page's own first picture from the build, or the program's), on a
//   first visit, beside two floors: a static page with one canvas drawn by an
//   inline script, and a static copy of the page's own first frame (its HTML
//   and CSS, header, keys and legend with their texts, the picture as an
//   <img>, no script); and beside it the frame from which the program itself runs and
//   takes keys (its first wait); on a fast network and on a slow one (150 ms,
//   1.6 Mbit/s, the CPU 4 times slower), served as docs/serving.md's server
//   settings do (brotli, .wasm as application/wasm); with the bytes loaded
//   before the first picture;
// - the main thread's busy time while pelumis animates a pass, beside a bare
//   loop that changes a canvas 20 times a second, and beside the same loop's
//   frame drawn by a program on the page's services (what their pacing costs);
//   pelumis again where the browser cannot give the canvas to a worker, so
//   that it runs on the page's thread; beside each, the CPU time of the whole
//   renderer, every thread of it; from a trace of each, what a frame's time
//   went to (script, style, layout, paint, commit, and the program's worker).
//   measure/measure-page [PAGE_FOLDER]     (default: build-page, from ./build-web)
import { cpSync, existsSync, mkdtempSync, rmSync, statSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { brotliCompressSync, gzipSync } from 'node:zlib';

const page_dir = resolve(process.argv[2] || 'build-page');
process.env.TWIN_WEB_PAGE = page_dir;
const { launch_playwright_chromium: launch, serve } = await import('../web/tests/browser.mjs');
const runs = Number(process.env.TWIN_RUNS || 7);

const floor_page = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>floor</title></head><body>
<canvas id="screen" width="640" height="480"></canvas>
<script>
  const context = document.getElementById('screen').getContext('2d', { alpha: false });
  context.fillStyle = '#aa5500';
  context.fillRect(100, 100, 440, 280);
  // Complete, and as ready for a key as a page can be.
  context.canvas.dataset.waiting = 'key';
</script></body></html>`;

// Shown as large and as smoothed as the page shows its canvas
// (?width=CSS_PX&height=CSS_PX&rendering=IMAGE_RENDERING), so that both cost the
// browser the same to put on the screen.
const sized_canvas = `<canvas id="screen" width="640" height="480" style="image-rendering: pixelated"></canvas>
<script>
  const size = new URLSearchParams(location.search);
  const canvas = document.getElementById('screen');
  canvas.style.width = size.get('width') + 'px';
  canvas.style.height = size.get('height') + 'px';
  canvas.style.imageRendering = size.get('rendering');
</script>`;

const loop_page = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>loop</title></head><body>
${sized_canvas}
<script>
  const context = document.getElementById('screen').getContext('2d', { alpha: false });
  let frame = 0;
  setInterval(() => {
    context.fillStyle = frame % 2 ? '#55ffff' : '#aa5500';
    context.fillRect(0, (frame * 4) % 480, 640, 4);
    ++frame;
  }, 50);
</script></body></html>`;

// The same frame drawn by a program on the page's services
// (measure/web/paced_loop.cpp), presented and paused as the programs are:
// what the pacing costs before any program draws.
const paced_page = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>paced loop</title></head><body>
${sized_canvas}
<script src="paced_loop.js"></script>
<script>twinProgram({ canvas: document.getElementById('screen') });</script></body></html>`;
const paced_build = join(resolve(process.env.TWIN_WEB_BUILD || 'build-web-cmake'), 'bin');
const paced_files = ['paced_loop.js', 'paced_loop.wasm'];

// On the page: the time of the first frame in which the canvas shows orvante's
// complete first picture (painted by the page, or by the program), and of the
// one in which the program waits for a key, running. Once both are set it is
// told through the console: Playwright's waitForFunction would first put a
// large script of its own into the page, parsed on the page's main thread in
// the middle of its loading (about 70 ms of it with the CPU 4 times slower).
function watch_for_picture() {
  const check = () => {
    const canvas = document.getElementById('screen');
    const now = performance.now();
    // The static first frame is complete, and all it will be, once its picture is decoded.
    const running = canvas?.dataset.waiting === 'key' || (canvas?.tagName === 'IMG' && canvas.complete && canvas.naturalWidth > 0);
    if (running || canvas?.dataset.firstPicture === 'painted') window.twin_pictured ??= now;
    if (!running) {
      requestAnimationFrame(check);
      return;
    }
    window.twin_running = now;
    console.debug('twin-pictured');
  };
  requestAnimationFrame(check);
}

const networks = {
  fast: null,
  slow: { latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8, cpu: 4 },
};

async function first_picture(browser, url, network) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  try {
    const page = await context.newPage();
    await page.addInitScript(watch_for_picture);
    const session = await context.newCDPSession(page);
    if (network) {
      await session.send('Network.enable');
      await session.send('Network.emulateNetworkConditions', {
        offline: false, latency: network.latency, downloadThroughput: network.downloadThroughput,
        uploadThroughput: network.uploadThroughput,
      });
      await session.send('Emulation.setCPUThrottlingRate', { rate: network.cpu });
    }
    const pictured = page.waitForEvent('console', { predicate: (message) => message.text() === 'twin-pictured', timeout: 60000 });
    await page.goto(url);
    await pictured;
    // The time, and the bytes that came over the network before it.
    return await page.evaluate(() => ({
      time: window.twin_pictured,
      running: window.twin_running,
      bytes: [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
        .filter((entry) => entry.responseEnd <= window.twin_pictured)
        .reduce((sum, entry) => sum + entry.transferSize, 0),
    }));
  } finally {
    await context.close();
  }
}

// The main thread's time by what it did, summed from a trace: each name
// counted only where it is not inside another of the same phase.
const phases = {
  script: ['FunctionCall', 'EvaluateScript', 'FireAnimationFrame'],
  style: ['UpdateLayoutTree'],
  layout: ['Layout'],
  paint: ['PrePaint', 'Paint', 'Layerize'],
  commit: ['Commit'],
};

function main_thread_phases(events) {
  const threads = new Map();
  const workers = new Set();
  for (const event of events) {
    if (event.ph !== 'M' || event.name !== 'thread_name') continue;
    if (event.args.name === 'CrRendererMain') threads.set(`${event.pid}:${event.tid}`, 0);
    if (event.args.name === 'DedicatedWorker thread') workers.add(`${event.pid}:${event.tid}`);
  }
  for (const event of events) {
    const thread = `${event.pid}:${event.tid}`;
    if (threads.has(thread)) threads.set(thread, threads.get(thread) + 1);
  }
  // The page's renderer is the busiest one.
  const main = [...threads].sort((a, b) => b[1] - a[1])[0][0];
  const spans_of = (thread) => events.filter((event) => `${event.pid}:${event.tid}` === thread && event.ph === 'X' && event.dur)
    .sort((a, b) => a.ts - b.ts);
  const time_in = (spans, names) => {
    let sum = 0;
    let end = -Infinity;
    for (const span of spans) {
      if (!names.includes(span.name) || span.ts < end) continue;
      sum += span.dur / 1000;
      end = span.ts + span.dur;
    }
    return sum;
  };
  const spans = spans_of(main);
  const sums = { task: 0, frames: spans.filter((event) => event.name === 'Commit').length };
  for (const [phase, names] of [['task', ['RunTask']], ...Object.entries(phases)]) sums[phase] = time_in(spans, names);
  // The program's worker, in the page's renderer, where there is one.
  const page_process = main.split(':')[0];
  sums.worker = [...workers].filter((thread) => thread.split(':')[0] === page_process)
    .reduce((sum, thread) => sum + time_in(spans_of(thread), ['RunTask']), 0);
  return sums;
}

// The CPU time of every renderer process by id, in seconds, from the browser.
async function renderer_times(processes) {
  const { processInfo } = await processes.send('SystemInfo.getProcessInfo');
  return new Map(processInfo.filter((process) => process.type === 'renderer').map((process) => [process.id, process.cpuTime]));
}

// What the renderers spent between two readings, in ms: those that ran
// through both (one that has closed meanwhile is a page already measured).
function renderer_time_between(before, after) {
  let sum = 0;
  for (const [id, time] of after) if (before.has(id)) sum += Math.max(time - before.get(id), 0);
  return sum * 1000;
}

// The main thread's busy time in 3 s, once `ready` holds, and the whole
// renderer's CPU time: from the browser's own counters, or with `traced` from
// a trace, by phase (which costs some time itself). `before_load` runs in the
// page before its scripts.
async function busy_while(browser, url, ready, { traced = false, before_load = null } = {}) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  const processes = await browser.newBrowserCDPSession();
  try {
    const page = await context.newPage();
    if (before_load) await page.addInitScript(before_load);
    await page.goto(url);
    await page.waitForFunction(ready, null, { timeout: 30000, polling: 20 });
    await page.waitForTimeout(300);
    const session = await context.newCDPSession(page);
    await session.send('Performance.enable');
    const metrics = async () => Object.fromEntries((await session.send('Performance.getMetrics')).metrics
      .map((metric) => [metric.name, metric.value]));
    const events = [];
    session.on('Tracing.dataCollected', (data) => events.push(...data.value));
    const complete = new Promise((done) => session.once('Tracing.tracingComplete', done));
    if (traced) {
      await session.send('Tracing.start', { transferMode: 'ReportEvents', traceConfig: {
        includedCategories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'cc', 'viz', 'toplevel'] } });
    }
    const before = await metrics();
    const renderers_before = await renderer_times(processes);
    await page.waitForTimeout(3000);
    const after = await metrics();
    const renderer = renderer_time_between(renderers_before, await renderer_times(processes));
    if (traced) {
      await session.send('Tracing.end');
      await complete;
    }
    const box = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const { width, height } = canvas.getBoundingClientRect();
      return { width, height, rendering: getComputedStyle(canvas).imageRendering };
    });
    return { box, task: (after.TaskDuration - before.TaskDuration) * 1000, script: (after.ScriptDuration - before.ScriptDuration) * 1000,
      renderer, phases: traced ? main_thread_phases(events) : null };
  } finally {
    await processes.detach();
    await context.close();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

// The page's own first frame as a static page: the document as it stands
// once orvante's first picture is painted (its .wasm held back), at the
// viewport the figures are measured at, with every script taken out and the
// picture, as large as the page shows it, an <img> beside it.
async function write_first_frame(browser, url, folder) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  try {
    const page = await context.newPage();
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    await page.route('**/orvante.wasm?*', async (route) => { await released; await route.continue(); });
    await page.goto(url);
    await page.locator('#screen[data-first-picture="painted"]').waitFor();
    const { html, png } = await page.evaluate(() => {
      const copy = document.documentElement.cloneNode(true);
      for (const script of copy.querySelectorAll('script, noscript, link[rel="manifest"]')) script.remove();
      const canvas = copy.querySelector('#screen');
      const picture = document.createElement('img');
      picture.id = 'screen';
      picture.src = 'first-frame.png';
      picture.alt = '';
      for (const attribute of ['width', 'height']) picture.setAttribute(attribute, canvas.getAttribute(attribute));
      // As the page's style shows its canvas.
      picture.setAttribute('style', `display: block; image-rendering: pixelated; ${canvas.getAttribute('style') ?? ''}`);
      canvas.replaceWith(picture);
      copy.querySelector('#first-picture')?.remove();
      return { html: `<!doctype html>\n${copy.outerHTML}`, png: document.getElementById('first-picture').toDataURL('image/png') };
    });
    release();
    writeFileSync(join(folder, 'first-frame.html'), html);
    writeFileSync(join(folder, 'first-frame.html.br'), brotliCompressSync(html));
    writeFileSync(join(folder, 'first-frame.png'), Buffer.from(png.split(',')[1], 'base64'));
  } finally {
    await context.close();
  }
}

function size_of(folder) {
  let raw = 0;
  let gzipped = 0;
  for (const file of readdirSync(folder, { recursive: true })) {
    const path = join(folder, file);
    // The SCORM package and the single file for a USB stick are the same files once more, only
    // downloaded; and .br and .gz copies the same compressed.
    const again = /\.(zip|br|gz)$/.test(file) || ['imsmanifest.xml', 'twin-paradox-offline.html'].includes(file);
    if (!statSync(path).isFile() || again) continue;
    const bytes = readFileSync(path);
    raw += bytes.length;
    gzipped += gzipSync(bytes, { level: 6 }).length;
  }
  return { raw, gzipped };
}

// What the programs' first pictures add to the page, raw and with brotli:
// the page beside the same page with them left out.
function first_pictures_size(page_text) {
  const without = page_text.replace(/(const pictures = )\{[^}]*\}/, '$1{}');
  const brotli = (text) => brotliCompressSync(text).length;
  return { raw: page_text.length - without.length, brotli: brotli(page_text) - brotli(without) };
}

const folder = mkdtempSync(join(tmpdir(), 'twin-measure-'));
cpSync(page_dir, folder, { recursive: true });
const size = size_of(folder);
// The floor's files are sent as the page's are, brotli where the browser takes it.
for (const [file, text] of [['floor.html', floor_page], ['loop.html', loop_page]]) {
  writeFileSync(join(folder, file), text);
  writeFileSync(join(folder, `${file}.br`), brotliCompressSync(text));
}
const paced = paced_files.every((file) => existsSync(join(paced_build, file)));
if (paced) {
  for (const file of paced_files) cpSync(join(paced_build, file), join(folder, file));
  writeFileSync(join(folder, 'paced.html'), paced_page);
}
const server = await serve(folder, { compress: true });
const browser = await launch();
try {
  console.log(`The page: ${(size.raw / 1024).toFixed(0)} KB, ${(size.gzipped / 1024).toFixed(0)} KB gzipped`);
  const pictures = first_pictures_size(readFileSync(join(folder, 'index.html'), 'utf8'));
  console.log(`  of which the programs' first pictures: ${(pictures.raw / 1024).toFixed(1)} KB,`
    + ` ${(pictures.brotli / 1024).toFixed(1)} KB of the page with brotli`);
  await write_first_frame(browser, `${server.url}?orvante`, folder);
  console.log(`First complete picture of orvante on a first visit, median of ${runs} runs:`);
  for (const [label, network] of Object.entries(networks)) {
    const [floor, frame, page] = [[], [], []];
    for (let run = 0; run < runs; ++run) {
      floor.push(await first_picture(browser, `${server.url}floor.html`, network));
      frame.push(await first_picture(browser, `${server.url}first-frame.html`, network));
      page.push(await first_picture(browser, `${server.url}?orvante`, network));
    }
    const [f, s, p] = [floor, frame, page].map((times) => median(times.map((run) => run.time)));
    const running = median(page.map((run) => run.running));
    const loaded = median(page.map((run) => run.bytes)) / 1024;
    const frame_loaded = median(frame.map((run) => run.bytes)) / 1024;
    console.log(`  ${label.padEnd(5)} network: page ${p.toFixed(0)} ms (it loads ${loaded.toFixed(1)} KB before it);`
      + ` the program running, taking keys: ${running.toFixed(0)} ms`);
    console.log(`    beside one canvas, ${f.toFixed(0)} ms: ratio ${(p / f).toFixed(2)}, running ${(running / f).toFixed(2)}`);
    console.log(`    beside the page's first frame as a static page, ${s.toFixed(0)} ms (${frame_loaded.toFixed(1)} KB):`
      + ` ratio ${(p / s).toFixed(2)}, running ${(running / s).toFixed(2)}`);
  }

  console.log('Busy in 3 s while pelumis animates, median of 3 runs, both canvases shown at 1366 x 768:');
  const pelumis_url = `${server.url}?pelumis`;
  const pelumis_ready = () => /is drawing/.test(document.getElementById('status').textContent) &&
    !document.getElementById('screen').dataset.waiting;
  // Where the browser cannot give the canvas to a worker the page runs the program itself.
  const no_worker = () => { delete HTMLCanvasElement.prototype.transferControlToOffscreen; };
  // Shown as large and as smoothed as the page shows its canvas.
  const loop_url = (box) => `${server.url}loop.html?width=${box.width}&height=${box.height}&rendering=${box.rendering}`;
  const measured = { pelumis: [], loop: [], paced: [], here: [] };
  for (let run = 0; run < 3; ++run) {
    const pelumis = await busy_while(browser, pelumis_url, pelumis_ready);
    measured.pelumis.push(pelumis);
    measured.loop.push(await busy_while(browser, loop_url(pelumis.box), () => true));
    if (paced) measured.paced.push(await busy_while(browser, loop_url(pelumis.box).replace('loop.html', 'paced.html'), () => true));
    measured.here.push(await busy_while(browser, pelumis_url, pelumis_ready, { before_load: no_worker }));
  }
  const of = (which, figure) => median(measured[which].map((m) => m[figure]));
  const ratio = (which, figure) => (of(which, figure) / of('loop', figure)).toFixed(2);
  const line = (label, which) => console.log(`  ${label.padEnd(52)} main thread ${of(which, 'task').toFixed(0).padStart(4)} ms`
    + ` (${ratio(which, 'task')}), script ${of(which, 'script').toFixed(0).padStart(3)} ms (${ratio(which, 'script')}),`
    + ` renderer CPU ${of(which, 'renderer').toFixed(0).padStart(4)} ms (${ratio(which, 'renderer')})`);
  console.log('  (ratios to the bare loop in brackets; the renderer\'s CPU time is every thread of it, the worker\'s too)');
  line('the bare 20 fps loop (the floor)', 'loop');
  line('pelumis, its program in a worker', 'pelumis');
  if (paced) line('the bare loop\'s frame paced through the services', 'paced');
  else console.log(`  (the paced loop is not built in ${paced_build}: ./build-web builds it)`);
  line('pelumis on the page\'s thread (no worker)', 'here');

  const box = measured.pelumis[0].box;
  const traced = {
    pelumis: (await busy_while(browser, pelumis_url, pelumis_ready, { traced: true })).phases,
    'no worker': (await busy_while(browser, pelumis_url, pelumis_ready, { traced: true, before_load: no_worker })).phases,
    loop: (await busy_while(browser, loop_url(box), () => true, { traced: true })).phases,
  };
  console.log('In 3 s, from one traced run each (tracing adds to all), ms:');
  console.log(`  ${'phase'.padEnd(8)}${Object.keys(traced).map((label) => label.padStart(11)).join('')}`);
  for (const phase of ['task', ...Object.keys(phases), 'worker'])
    console.log(`  ${phase.padEnd(8)}${Object.values(traced).map((sums) => sums[phase].toFixed(1).padStart(11)).join('')}`);
  console.log(`  (frames the main thread committed: ${Object.entries(traced).map(([label, sums]) => `${label} ${sums.frames}`).join(', ')};`
    + ' worker: the program\'s worker thread\'s tasks)');
} finally {
  await browser.close();
  await server.close();
  rmSync(folder, { recursive: true, force: true });
}
