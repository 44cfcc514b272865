// Runs one of the two programs on the page's canvas: ?orvante or ?pelumis.
// Each start is a fresh instance of the program's module, so the program
// begins from scratch as a new process would. The build puts this file and
// the modules it imports into the page as one script (put-together.mjs).
import { name, name_is_known, programs, remember_program } from './page/address.js';
import { key_typed, keep_focus, only_keys_pressed_on, press_button } from './page/keys.js';
import {
  chosen_language, has_text, show_text, text, text_parts, use_language, when_translated,
} from './page/languages.js';
import { colour_swatches, name_colours, palette_number, remember_palette, remembered_palette } from './page/palette.js';
import { program_place, runs_in_page } from './page/program_runner.js';
import { keep_for_offline, other_version_kept } from './page/offline.js';
import { tell_platform_completed } from './page/scorm.js';
import {
  announce, forget_screen, key_handed, screen_cleared, show_screen_text, shown_velocity,
} from './page/screen_words.js';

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
const { embedded } = page_start;

function show_message(key, values) {
  show_text(message, () => text_parts(key, values));
  message.hidden = false;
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

// A key's name as the program gives it ("space", "Enter", "+"), in the page's language.
const key_in_words = (key) => (has_text(`key.name.${key}`) ? text(`key.name.${key}`) : key);

let shown_state = '';
let next_key_said = '';

// 'loading' until the program shows its screen, then what the program says.
// A screen reader hears of a key queued, and of the end; the rest it hears
// in what the screen says.
function show_state(state, next_key) {
  const status_in_words = () => {
    const said = text(`status.${state}`, { program: name });
    return next_key ? text('status.next.key', { status: said, key: key_in_words(next_key) }) : said;
  };
  show_text(status, status_in_words);
  if ((next_key && next_key !== next_key_said) || (state === 'ended' && shown_state !== 'ended'))
    announce([status_in_words()]);
  next_key_said = next_key;
  // A new pass of pelumis: the last one's screen and figures are gone.
  if (name === 'pelumis' && state === 'drawing' && shown_state === 'waiting') screen_cleared();
  shown_state = state;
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
// A newer version on the server still short of a file is not one: the
// version kept for offline use, whole, is loaded instead.
function load_failed(error) {
  // A policy that refuses what the program needs: no retry mends that.
  const refused = page_start.refused.find((what) => /^(script-src|connect-src|default-src)\b/.test(what));
  if (refused) {
    show_load_failure(error);
    show_message('message.policy.blocked', { program: name, refused });
    return;
  }
  other_version_kept().then((other) => {
    if (other) location.reload();
    else show_load_failure(error);
  });
}

function show_load_failure(error) {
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
  key_handed(key);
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
    // The keys go to the program in full screen, even from a frame whose host
    // had the focus (the button does not take it).
    else play.requestFullscreen().then(() => canvas.focus({ preventScroll: true })).catch(() => {});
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
  document.documentElement.dataset.palette = palette_choice.value;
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
document.documentElement.dataset.palette = palette_choice.value;
use_language(chosen_language());
name_colours();
colour_swatches();

if (!name_is_known) play.hidden = true;

if (!page_start.can_load || !programs.includes(name)) enable_keys(false);
if (!page_start.can_load) {
  const single_file = document.querySelector('#offline-copy a').getAttribute('href');
  show_message('message.served', { file: link(single_file, single_file) });
} else if (!programs.includes(name)) {
  // Each program the page carries, as a link to it, where the message names it.
  const links = Object.fromEntries(programs.map((program) => [program, link(`?${program}`, program)]));
  // The name comes from the address: isolated, so that direction marks in it cannot reorder the sentence.
  const named = document.createElement('bdi');
  named.textContent = name;
  show_message('message.unknown.program', { ...links, program: named });
} else {
  remember_program();
  // The address names the program it shows, even when it was the one last used.
  if (!new URLSearchParams(location.search).keys().next().value) {
    try {
      history.replaceState(null, '', `?${name}`);
    } catch {}  // refused for a file on some systems
  }
  document.getElementById(name).setAttribute('aria-current', 'page');
  // The canvas is described by the page's words of its picture: the velocity, the figures.
  canvas.setAttribute('aria-describedby', `description-${name}`);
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
  // The canvas given the focus by keyboard or by the page is wholly in view (at
  // a large zoom it may start below the fold), the page moved no more than that
  // needs; one clicked stays where it was, and so does a host page's frame.
  let clicked = false;
  canvas.addEventListener('pointerdown', () => {
    clicked = true;
    canvas.focus({ preventScroll: true });
    clicked = false;
  });
  canvas.addEventListener('focus', () => {
    if (!clicked && !embedded) canvas.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  });
  only_keys_pressed_on(again);
  again.addEventListener('click', start);
  window.addEventListener('resize', fit_canvas);
  // The room changes with the texts too: a language's longer words, a font
  // that arrives, a scroll bar that comes or goes. The canvas is fitted to it
  // in the same frame as the texts change.
  when_translated(fit_canvas);
  const room = new ResizeObserver(() => fit_canvas());
  for (const part of [document.documentElement, document.querySelector('header'), document.getElementById('keypad'),
    status]) room.observe(part);
  wide_layout.addEventListener('change', fit_canvas);
  watch_pixel_ratio();
  fit_canvas();
  start();
  for (const kept of early_keys) {
    if (kept instanceof Event) typed(kept);
    else if (kept.isConnected) press_button(kept, press);
  }
}
