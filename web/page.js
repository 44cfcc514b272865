// Runs one of the two programs on the page's canvas: ?orvante or ?pelumis.
// Each start is a fresh instance of the program's module, so the program
// begins from scratch as a new process would.
'use strict';

// From the page's head, which starts loading the .wasm and reads the palette chosen last.
const { programs, files, name, palette_key } = page_start;
const serve_command = 'python3 -m http.server -d build-page 8000';

const canvas = document.getElementById('screen');
const play = document.getElementById('play');
const status = document.getElementById('status');
const screen_text = document.getElementById('screen-text');
const again = document.getElementById('again');
const message = document.getElementById('message');
const fullscreen = document.getElementById('fullscreen');
const palette_choice = document.getElementById('palette');
const save = document.getElementById('save');
const key_buttons = [...document.querySelectorAll('#keypad button')];

// Inside another site's frame the page waits to be clicked or tabbed into
// before it takes the focus.
const embedded = (() => {
  try {
    return window.self !== window.top;
  } catch {
    return true;
  }
})();

// --- The student's language ---------------------------------------------------

// One catalogue of the page's texts per language, messages/LANGUAGE.json; the
// English one is in the page, for any key another lacks.
const english = JSON.parse(document.getElementById('english').textContent);
const language_switch = document.getElementById('language');
const languages = [...language_switch.options].map((option) => option.value);
const language_remembered = 'twin-language';
let language = 'en';
let messages = english;

// The text of `key` in the chosen language, each {name} in it replaced by values[name].
function text(key, values = {}) {
  return text_parts(key, values).join('');
}

// The same as a list of parts, where a value may be an element (a link, a command).
function text_parts(key, values) {
  const template = messages[key] ?? english[key] ?? key;
  return template.split(/(\{[\w.]+\})/).filter((part) => part !== '').map((part) => {
    const name = part.startsWith('{') ? part.slice(1, -1) : null;
    return name !== null && name in values ? values[name] : part;
  });
}

// Texts made while the page runs, each made again in a newly chosen language.
const made_texts = new Map();

function show_text(element, make) {
  made_texts.set(element, make);
  element.replaceChildren(...[make()].flat());
}

// The page's language and title; the build wrote them in English.
function name_page() {
  document.documentElement.lang = language;
  document.title = name_is_known ? text('page.title.program', { program: name }) : text('page.title');
}

function translate_page() {
  name_page();
  for (const element of document.querySelectorAll('[data-text]')) element.textContent = text(element.dataset.text);
  for (const element of document.querySelectorAll('[data-text-title]')) element.title = text(element.dataset.textTitle);
  for (const element of document.querySelectorAll('[data-text-label]'))
    element.setAttribute('aria-label', text(element.dataset.textLabel));
  for (const [element, make] of made_texts) element.replaceChildren(...[make()].flat());
  name_colours();
}

function remembered_language() {
  try {
    return localStorage.getItem(language_remembered);
  } catch {
    return null;  // storage refused, as in some embedding frames
  }
}

// The remembered choice, else the first of the browser's languages there is a
// catalogue for (de-CH reads the German one), else English.
function chosen_language() {
  const remembered = remembered_language();
  if (languages.includes(remembered)) return remembered;
  for (const wanted of navigator.languages ?? [navigator.language]) {
    const tag = wanted.toLowerCase();
    const found = languages.find((code) => code.toLowerCase() === tag)
      ?? languages.find((code) => code.toLowerCase() === tag.split('-')[0]);
    if (found) return found;
  }
  return 'en';
}

async function use_language(code) {
  language = code;
  language_switch.value = code;
  let catalogue = english;
  if (code !== 'en') {
    try {
      const response = await fetch(files[`messages/${code}.json`]);
      if (response.ok) catalogue = await response.json();
    } catch {}  // the English texts, until a catalogue can be read
  }
  if (language !== code) return;  // another was chosen meanwhile
  const changed = catalogue !== messages;
  messages = catalogue;
  if (changed) translate_page();
  else name_page();
}

language_switch.addEventListener('change', () => {
  try {
    localStorage.setItem(language_remembered, language_switch.value);
  } catch {}
  use_language(language_switch.value);
});

function show_message(key, values) {
  show_text(message, () => text_parts(key, values));
  message.hidden = false;
}

function code(words) {
  const element = document.createElement('code');
  element.textContent = words;
  return element;
}

function link(href, words) {
  const element = document.createElement('a');
  element.href = href;
  element.textContent = words;
  return element;
}

// --- The palette ------------------------------------------------------------------

function remembered_palette() {
  const remembered = page_start.palette;
  return [...palette_choice.options].some((option) => option.value === remembered) ? remembered : 'standard';
}

// The palette's number as the program's table counts: the choice lists them in that order.
function palette_number() {
  return palette_choice.selectedIndex;
}

function name_colours() {
  for (const element of document.querySelectorAll('.colour-name[data-colour]'))
    element.textContent = text(`colour.${palette_choice.value}.${element.dataset.colour}`);
}

// The palette's own colours for the legend's swatches, from the programs'
// table as the build put it into the page: they show while the program loads.
function colour_swatches() {
  const { colours } = page_first_picture.palette_named(palette_choice.value);
  for (const swatch of document.querySelectorAll('.swatch[data-colour]')) {
    const rgb = colours[Number(swatch.dataset.colour) & 15];
    swatch.style.backgroundColor = `#${rgb.toString(16).padStart(6, '0')}`;
  }
}

// --- The room the canvas takes -----------------------------------------------

// fit_canvas and wide_layout are the page's own, from the script right after
// the canvas and its keys, where the canvas is sized before the page is first shown.
const { fit_canvas, wide_layout } = page_layout;

// A change of device pixel ratio (another monitor, a zoom) comes without a
// resize on some systems; a query on the current ratio hears of it once.
function watch_pixel_ratio() {
  matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener('change', () => {
    fit_canvas();
    watch_pixel_ratio();
  }, { once: true });
}

// --- What the screen says -------------------------------------------------------

let screen_lines = [];
// What the program says of its picture as it waits (see backend_web.js): the
// velocity shown, as the screen shows it, and the picture's figures.
let screen_words = null;

// The velocity the screen shows, as it shows it ("0.60"), or '' before it does.
function shown_velocity() {
  return screen_words?.velocity?.shown ?? '';
}

// A figure as the screen shows it, else in whole years or light-years.
const figure_in_words = (figure) => figure.shown ?? String(Math.round(figure.value));

function describe_picture() {
  const velocity = shown_velocity();
  if (!velocity) return;
  const values = { velocity };
  for (const [figure_name, figure] of Object.entries(screen_words.figures)) values[figure_name] = figure_in_words(figure);
  show_text(document.getElementById(`description-${name}`), () => text(`${name}.description`, values));
}

// The page repeats the lines the program printed, taken from its text grid,
// each time it waits for a key; a screen reader hears them once per change.
function show_screen_text(lines, words) {
  if (lines.join('\n') === screen_lines.join('\n')) return;
  screen_lines = lines;
  screen_words = words;
  screen_text.replaceChildren(...lines.map((line) => {
    const paragraph = document.createElement('p');
    paragraph.textContent = line;
    return paragraph;
  }));
  describe_picture();
}

// --- A learning platform's course ----------------------------------------------

// In a SCORM 1.2 course the platform's API object is in a frame above the page
// (or in the window that opened it). The page tells it one thing only: that a
// program was run to its end.
function platform_api() {
  const candidates = [];
  for (let frame = window, hops = 0; hops < 8; ++hops) {
    candidates.push(frame);
    if (frame.parent === frame) break;
    frame = frame.parent;
  }
  if (window.opener) candidates.push(window.opener);
  for (const frame of candidates) {
    try {
      if (frame.API && typeof frame.API.LMSInitialize === 'function') return frame.API;
    } catch {}  // a frame of another site
  }
  return null;
}

const platform = platform_api();
let platform_open = platform !== null && String(platform.LMSInitialize('')) === 'true';

function tell_platform_completed() {
  if (!platform_open) return;
  platform.LMSSetValue('cmi.core.lesson_status', 'completed');
  platform.LMSCommit('');
}

window.addEventListener('pagehide', () => {
  if (!platform_open) return;
  platform_open = false;
  platform.LMSFinish('');
});

// --- Where the program runs ----------------------------------------------------

// Where the browser can hand the canvas to a worker, the program's module runs
// in one of its own, so that the page's thread stays free while it draws;
// elsewhere, or if that worker cannot start, on the page's thread. Either way
// the page drives it through the same calls: start(palette), press(code, key,
// control, alt_or_meta), use_palette(number) and picture(), which answers
// with a promise; and hears of it through `heard`: state(state, next_key),
// text(lines, words), ready(),
// exit(code), error(text), load_failed(error), failed(error).

// The worker's own side, run in the worker: `make_factory` runs the program's
// module script and gives its factory. The canvas comes first, as soon as the
// worker runs; the compiled module with the first start. The worker keeps
// both for every start after.
function worker_side(make_factory) {
  let factory = null;
  let canvas = null;
  let compiled = null;
  let module = null;
  let presses = 0;  // handed in since the start, for the page to tell a state it has overtaken
  const failed = (error) => postMessage({ failed: String(error?.message ?? error) });
  const answers = {
    picture: () => canvas?.convertToBlob({ type: 'image/png' }) ?? null,
  };
  function start(given) {
    try {
      start_program(given);
    } catch (error) {
      failed(error);
    }
  }
  function start_program(given) {
    compiled ??= given.module;
    module = null;
    presses = 0;
    factory ??= make_factory();
    factory({
      canvas,
      thisProgram: given.name,
      palette: given.palette,
      onExit: (code) => postMessage({ exit: code }),
      onState: (state, next_key) => postMessage({ state, next_key, presses }),
      onText: (lines, words) => postMessage({ text: lines, words }),
      printErr: (text) => postMessage({ error: text }),
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled), failed);
        return {};
      },
      preRun: [(instance) => { module = instance; }],
    }).then(() => postMessage({ ready: true }), failed);
  }
  onmessage = async ({ data }) => {
    if (data.canvas) canvas = data.canvas;
    else if (data.start) start(data.start);
    else if (data.press) {
      ++presses;
      module?.press(...data.press);
    } else if ('palette' in data) module?._web_use_palette(data.palette);
    else if (data.ask) {
      const [question, detail] = Object.entries(data.question)[0];
      // Every question is answered: null where there is nothing to answer
      // with yet (a canvas the program has not yet drawn on cannot be read).
      let value = null;
      try {
        value = await answers[question](detail);
      } catch {}
      postMessage({ answer: data.ask, value });
    }
  };
  // Alive only where the worker can draw on a canvas.
  postMessage({ alive: typeof OffscreenCanvas === 'function' && Boolean(new OffscreenCanvas(1, 1).getContext('2d')) });
}

// The program's worker, made by the page's head (make_worker), given its script made
// from the module script the page carries, so that no request is made; null
// where the browser cannot give the canvas to one, or the worker fails.
function program_worker() {
  const worker = page_start.make_worker();
  if (!worker || page_start.worker_failed) return Promise.resolve(null);
  let address = null;
  try {
    const script = `(${worker_side})(${page_programs[name]});\n`;
    address = URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
    return new Promise((resolve) => {
      worker.onmessage = ({ data }) => resolve(data.alive ? worker : null);
      worker.onerror = (event) => {
        event.preventDefault();
        resolve(null);
      };
      worker.postMessage(address);
    }).then((alive) => {
      URL.revokeObjectURL(address);
      if (!alive) worker.terminate();
      return alive;
    });
  } catch {
    if (address) URL.revokeObjectURL(address);
    worker.terminate();
    return Promise.resolve(null);
  }
}

function program_in_worker(worker, heard) {
  let sent = 0;  // presses handed to the worker since the start
  let module_given = false;
  let asked = 0;
  const answers = new Map();
  worker.onmessage = ({ data }) => {
    if ('state' in data) {
      // A wait the page has already sent a press to end is over.
      if (data.state !== 'waiting' || data.presses === sent) heard.state(data.state, data.next_key);
    } else if ('text' in data) heard.text(data.text, data.words);
    else if ('ready' in data) heard.ready();
    else if ('exit' in data) heard.exit(data.exit);
    else if ('error' in data) heard.error(data.error);
    else if ('failed' in data) heard.failed(new Error(data.failed));
    else if ('answer' in data) {
      // An answer that comes after the worker failed has no one waiting for it.
      answers.get(data.answer)?.(data.value);
      answers.delete(data.answer);
    }
  };
  // A worker that fails answers nothing more: every question gets null.
  let broken = false;
  worker.onerror = (event) => {
    broken = true;
    for (const answer of answers.values()) answer(null);
    answers.clear();
    heard.failed(new Error(event.message));
  };
  const ask = (question) => new Promise((resolve) => {
    if (broken) return resolve(null);
    answers.set(++asked, resolve);
    worker.postMessage({ ask: asked, question });
  });
  const offscreen = canvas.transferControlToOffscreen();
  worker.postMessage({ canvas: offscreen }, [offscreen]);
  return {
    start(palette) {
      sent = 0;
      page_start.module.then((compiled) => {
        const start = { name, palette };
        if (module_given) return worker.postMessage({ start });
        module_given = true;
        worker.postMessage({ start: { ...start, module: compiled } });
      }, heard.load_failed);
    },
    press(...key) {
      ++sent;
      worker.postMessage({ press: key });
    },
    use_palette: (palette) => worker.postMessage({ palette }),
    picture: () => ask({ picture: true }),
  };
}

let program_in_page = false;

function program_here(heard) {
  program_in_page = true;
  let factory = null;
  let module = null;
  return {
    start(palette) {
      module = null;
      factory ??= page_programs[name]();
      factory({
        canvas,
        thisProgram: name,
        palette,
        onExit: heard.exit,
        onState: heard.state,
        onText: heard.text,
        printErr: heard.error,
        instantiateWasm: (imports, receive) => {
          page_start.module.then((compiled) => WebAssembly.instantiate(compiled, imports)
            .then((instance) => receive(instance, compiled)), heard.load_failed).catch(heard.failed);
          return {};
        },
        preRun: [(instance) => { module = instance; }],
      }).then(() => heard.ready(), heard.failed);
    },
    press: (...key) => module.press(...key),
    use_palette: (palette) => module._web_use_palette(palette),
    picture: () => new Promise((resolve) => canvas.toBlob(resolve, 'image/png')),
  };
}

// --- The program ---------------------------------------------------------------

let program = null;  // where the program runs, once the page knows
let program_open = false;  // from its first state to its end: it takes keys
// Keys typed while the program loads, handed to it in order once it has run
// to its first wait or pause, as if typed then; null when none are kept.
let keys_waiting = null;
let program_ready = false;  // its module has started: it takes a palette
let failure = '';

function enable_keys(enabled) {
  for (const button of key_buttons) button.disabled = !enabled;
}

// 'loading' until the program shows its screen, then what the program says.
function show_state(state, next_key) {
  show_text(status, () => {
    const said = text(`status.${state}`, { program: name });
    return next_key ? text('status.next.key', { status: said, key: next_key }) : said;
  });
  // A tap during a pass of pelumis would be queued and put it out of step:
  // the page's keys wait with it. Typed keys still queue.
  const wait = name === 'pelumis' && state === 'drawing';
  for (const button of key_buttons) button.setAttribute('aria-disabled', String(wait || state === 'ended'));
}

// The canvas says when the program waits for a key, so that a page (or a
// test) can tell a press that will end the wait from one that will only be queued.
function program_state(state, next_key) {
  // Its first state comes as it starts: the keys kept go a task later, once
  // it has handed the thread back.
  if (!program_open && keys_waiting) setTimeout(hand_waiting_keys);
  program_open = true;
  if (state === 'waiting') canvas.dataset.waiting = 'key';
  else delete canvas.dataset.waiting;
  enable_keys(true);
  show_state(state, next_key);
}

function ended(code_number) {
  program_open = false;
  keys_waiting = null;
  program_ready = false;
  delete canvas.dataset.waiting;
  enable_keys(false);
  if (code_number === 0) {
    show_state('ended', '');
    tell_platform_completed();
  }
  else {
    const reason = failure;
    show_text(status, () => text('status.stopped',
      { program: name, reason: reason || text('status.exit.code', { code: code_number }) }));
  }
  again.hidden = false;
  again.focus();
}

// The program's files did not arrive whole: the network failed, or something
// else answered for them (a school network's login page), so it cannot start.
function load_failed(error) {
  console.error(error);
  program_open = false;
  keys_waiting = null;
  enable_keys(false);
  show_text(status, () => text('status.load.failed', { program: name }));
  const retry = document.createElement('button');
  retry.type = 'button';
  retry.dataset.text = 'load.retry';
  retry.textContent = text('load.retry');
  retry.addEventListener('click', () => location.reload());
  show_text(message, () => [text('message.load.failed', { program: name }), ' ', retry]);
  message.hidden = false;
}

function show_error(error) {
  show_text(status, () => text('status.cannot.run', { program: name, reason: error.message || String(error) }));
  console.error(error);
}

let started_once = false;
let kept_for_offline = false;

// The worker that keeps the page for offline use fetches every file of it:
// registered once the first picture is shown, so that on a slow network it
// takes nothing from the files the picture needs.
function keep_for_offline() {
  if (kept_for_offline || !('serviceWorker' in navigator)) return;
  kept_for_offline = true;
  requestAnimationFrame(() => setTimeout(() => navigator.serviceWorker.register('service-worker.js').catch(() => {})));
}

// What the program tells the page, wherever it runs.
const heard = {
  state: program_state,
  text: show_screen_text,
  ready: () => {
    program_ready = true;
    program_pictured();
    keep_for_offline();
    // Colours chosen while the program loaded reach its canvas now.
    if (palette_number() !== palette_at_start) program.use_palette(palette_number());
  },
  exit: ended,
  error: (text) => {
    failure = text;
    console.error(`${name}: ${text}`);
  },
  load_failed,
  failed: show_error,
};

// The worker is asked for once, at the first start, while the module loads.
const program_place = () => program_worker().then((worker) =>
  (worker ? program_in_worker(worker, heard) : program_here(heard)));
let program_placed = null;
let palette_at_start = 0;

function start() {
  again.hidden = true;
  failure = '';
  enable_keys(false);
  screen_lines = [];
  screen_words = null;
  // Embedded in another site, the first start leaves the focus with the host.
  if (!embedded || started_once) canvas.focus({ preventScroll: true });
  started_once = true;
  palette_at_start = palette_number();
  keys_waiting = [];
  program_placed ??= program_place();
  program_placed.then((placed) => {
    program = placed;
    program.start(palette_at_start);
  }).catch(show_error);
}

// A key press from the keyboard or a button on the screen, handed to the
// program: it ends a wait, or is queued.
function press(code, key, control, alt_or_meta) {
  if (keys_waiting) {
    keys_waiting.push([code, key, control, alt_or_meta]);
    return;
  }
  if (!program_open) return;
  delete canvas.dataset.waiting;
  program.press(code, key, control, alt_or_meta);
}

function hand_waiting_keys() {
  const keys = keys_waiting ?? [];
  keys_waiting = null;
  for (const key of keys) press(...key);
}

// Every key typed on the page, but those meant for a form control or a link.
function key_typed(event) {
  if (!program_open && !keys_waiting) return;
  const target = event.target;
  if (target && target !== canvas && target.closest?.('input, textarea, select, button, a[href], [contenteditable]')) return;
  // On some systems AltGr reports Control and Alt as well; its character is plain text.
  const alt_graph = event.getModifierState?.('AltGraph');
  const control = event.ctrlKey && !alt_graph;
  const alt_or_meta = (event.altKey || event.metaKey) && !alt_graph;
  // Tab moves the focus, as everywhere on the web, and never reaches the
  // program, so the page can always be left by keyboard.
  if (event.key === 'Tab') return;
  // The programs' keys must not scroll the page; browser shortcuts and
  // function keys keep their meaning.
  if (!control && !alt_or_meta && !/^F[0-9]+$/.test(event.key)) event.preventDefault();
  press(event.code, event.key, control, alt_or_meta);
}

// A button on the screen is a key press, through the same path as one typed.
// It keeps the focus where it was, so the keys typed after it still count.
function press_button(button) {
  if (button.getAttribute('aria-disabled') !== 'true') press(button.dataset.code, button.dataset.key, false, false);
}

function keep_focus(button) {
  button.addEventListener('pointerdown', (event) => event.preventDefault());
  button.addEventListener('mousedown', (event) => event.preventDefault());
}

// Full screen shows the canvas and its keys only, as large as they fit.
function set_up_fullscreen() {
  if (!document.fullscreenEnabled) return;
  delete fullscreen.dataset.unavailable;
  keep_focus(fullscreen);
  fullscreen.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else play.requestFullscreen().catch(() => {});
  });
  document.addEventListener('fullscreenchange', () => {
    fullscreen.dataset.text = document.fullscreenElement ? 'fullscreen.leave' : 'fullscreen.enter';
    fullscreen.textContent = text(fullscreen.dataset.text);
    fit_canvas();
  });
}

// The program's first picture the page painted over the screen goes once the
// program's own is there: on the page's thread that is in the same task; from
// a worker, the page lets two frames pass, so that the worker's is shown first.
// Both are the same pixels.
function program_pictured() {
  const { shown } = page_first_picture;
  if (!shown.isConnected) return;
  if (program_in_page) shown.remove();
  else requestAnimationFrame(() => requestAnimationFrame(() => shown.remove()));
}

function choose_palette() {
  try {
    localStorage.setItem(palette_key, palette_choice.value);
  } catch {}
  if (page_first_picture.shown.isConnected) page_first_picture.repaint(palette_choice.value);
  name_colours();
  colour_swatches();
  if (program_ready) program.use_palette(palette_number());
}

// The screen as it is now, 640 x 480 in the chosen palette, as a PNG (null
// before the program has the canvas): what "save the picture" saves, and
// the one way to read the screen's pixels wherever the program draws them.
function screen_picture() {
  return program ? program.picture() : Promise.resolve(null);
}

// Named after the program, the velocity and any palette but the standard one.
async function save_picture() {
  const velocity = shown_velocity();
  const palette = palette_choice.value === 'standard' ? '' : `-${palette_choice.value}`;
  const blob = await screen_picture();
  if (!blob) return;
  const anchor = link(URL.createObjectURL(blob), '');
  anchor.download = `${name}${velocity ? `-${velocity}` : ''}${palette}.png`;
  anchor.click();
  setTimeout(() => URL.revokeObjectURL(anchor.href), 0);
}

// --- Start ---------------------------------------------------------------------

const name_is_known = programs.includes(name) && location.protocol !== 'file:';
const early_keys = page_start.keys_kept();
palette_choice.value = remembered_palette();
use_language(chosen_language());
name_colours();
colour_swatches();

if (!name_is_known) play.hidden = true;

if (location.protocol === 'file:') {
  show_message('message.served',
    { command: code(serve_command), address: link('http://localhost:8000/', 'http://localhost:8000/') });
} else if (!programs.includes(name)) {
  show_message('message.unknown.program',
    { program: name, orvante: link('?orvante', 'orvante'), pelumis: link('?pelumis', 'pelumis') });
} else {
  try {
    localStorage.setItem('twin-program', name);
  } catch {}
  // The address names the program it shows, even when it was the one last used.
  if (!new URLSearchParams(location.search).keys().next().value) history.replaceState(null, '', `?${name}`);
  document.getElementById(name).setAttribute('aria-current', 'page');
  for (const button of key_buttons) {
    if (button.dataset.programKey && button.dataset.programKey !== name) button.remove();
    keep_focus(button);
    button.addEventListener('click', () => press_button(button));
  }
  key_buttons.splice(0, key_buttons.length, ...document.querySelectorAll('#keypad button'));
  show_state('loading', '');
  set_up_fullscreen();
  palette_choice.addEventListener('change', choose_palette);
  save.addEventListener('click', save_picture);

  document.addEventListener('keydown', key_typed);
  canvas.addEventListener('pointerdown', () => canvas.focus({ preventScroll: true }));
  again.addEventListener('click', start);
  window.addEventListener('resize', fit_canvas);
  wide_layout.addEventListener('change', fit_canvas);
  watch_pixel_ratio();
  fit_canvas();
  start();
  for (const event of early_keys) key_typed(event);
}
