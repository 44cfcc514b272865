// Runs one of the two programs on the page's canvas: ?orvante or ?pelumis.
// Each start is a fresh instance of the program's module, so the program
// begins from scratch as a new process would. The build puts this file and
// the modules it imports into the page as one script (put-together.mjs).
import { name, name_is_known, programs, remember_program } from './page/address.js';
import { key_typed, keep_focus, press_button } from './page/keys.js';
import { chosen_language, show_text, text, text_parts, use_language } from './page/languages.js';
import { colour_swatches, name_colours, palette_number, remember_palette, remembered_palette } from './page/palette.js';
import { program_place, runs_in_page } from './page/program_runner.js';
import { tell_platform_completed } from './page/scorm.js';
import { forget_screen, show_screen_text, shown_velocity } from './page/screen_words.js';

const serve_command = 'python3 -m http.server -d build-page 8000';

const canvas = document.getElementById('screen');
const play = document.getElementById('play');
const status = document.getElementById('status');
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

let program_placed = null;
let palette_at_start = 0;

function start() {
  again.hidden = true;
  failure = '';
  // Taps while the program loads are kept for it, as typed keys are.
  enable_keys(true);
  forget_screen();
  // Embedded in another site, the first start leaves the focus with the host.
  if (!embedded || started_once) canvas.focus({ preventScroll: true });
  started_once = true;
  palette_at_start = palette_number();
  keys_waiting = [];
  program_placed ??= program_place(heard);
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

// A key typed on the page, once the program takes keys or while they are kept for it.
function typed(event) {
  if (program_open || keys_waiting) key_typed(event, press);
}

function hand_waiting_keys() {
  const keys = keys_waiting ?? [];
  keys_waiting = null;
  for (const key of keys) press(...key);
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
  if (runs_in_page()) shown.remove();
  else requestAnimationFrame(() => requestAnimationFrame(() => shown.remove()));
}

function choose_palette() {
  remember_palette();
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

const early_keys = page_start.keys_kept();
palette_choice.value = remembered_palette();
use_language(chosen_language());
name_colours();
colour_swatches();

if (!name_is_known) play.hidden = true;

if (location.protocol === 'file:' || !programs.includes(name)) enable_keys(false);
if (location.protocol === 'file:') {
  show_message('message.served',
    { command: code(serve_command), address: link('http://localhost:8000/', 'http://localhost:8000/') });
} else if (!programs.includes(name)) {
  // Each program the page carries, as a link to it, where the message names it.
  const links = Object.fromEntries(programs.map((program) => [program, link(`?${program}`, program)]));
  show_message('message.unknown.program', { ...links, program: name });
} else {
  remember_program();
  // The address names the program it shows, even when it was the one last used.
  if (!new URLSearchParams(location.search).keys().next().value) history.replaceState(null, '', `?${name}`);
  document.getElementById(name).setAttribute('aria-current', 'page');
  for (const button of key_buttons) {
    if (button.dataset.programKey && button.dataset.programKey !== name) button.remove();
    keep_focus(button);
    button.addEventListener('click', () => press_button(button, press));
  }
  key_buttons.splice(0, key_buttons.length, ...document.querySelectorAll('#keypad button'));
  show_state('loading', '');
  set_up_fullscreen();
  palette_choice.addEventListener('change', choose_palette);
  save.addEventListener('click', save_picture);

  document.addEventListener('keydown', typed);
  canvas.addEventListener('pointerdown', () => canvas.focus({ preventScroll: true }));
  again.addEventListener('click', start);
  window.addEventListener('resize', fit_canvas);
  wide_layout.addEventListener('change', fit_canvas);
  watch_pixel_ratio();
  fit_canvas();
  start();
  for (const kept of early_keys) {
    if (kept instanceof Event) typed(kept);
    else if (kept.isConnected) press_button(kept, press);
  }
}
