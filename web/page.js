// Runs one of the two programs on the page's canvas: ?orvante or ?pelumis.
// Each start is a fresh instance of the program's module, so the program
// begins from scratch as a new process would.
'use strict';

const { programs, files, name } = page_start;  // from the page's head, which starts loading the .wasm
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

const palette_key = 'twin-palette';

function remembered_palette() {
  try {
    const name = localStorage.getItem(palette_key);
    if ([...palette_choice.options].some((option) => option.value === name)) return name;
  } catch {}
  return 'standard';
}

// The palette's number as the program's table counts: the choice lists them in that order.
function palette_number() {
  return palette_choice.selectedIndex;
}

function name_colours() {
  for (const element of document.querySelectorAll('.colour-name[data-colour]'))
    element.textContent = text(`colour.${palette_choice.value}.${element.dataset.colour}`);
}

// The palette's own colours, from the program, for the legend's swatches.
function colour_swatches(module) {
  for (const swatch of document.querySelectorAll('.swatch[data-colour]')) {
    const rgb = module._web_palette_rgb(palette_number(), Number(swatch.dataset.colour));
    swatch.style.backgroundColor = `#${rgb.toString(16).padStart(6, '0')}`;
  }
}

// --- The room the canvas takes -----------------------------------------------

// fit_canvas and wide_layout are the page's own, from the end of its body,
// where the canvas is sized before the page is first shown.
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

// The velocity the screen shows, as it shows it ("0.60"), or '' before it does.
function shown_velocity() {
  const match = /velocity:\s*([0-9.]+)c/.exec(screen_lines.join('\n'));
  return match ? match[1] : '';
}

function describe_picture(module) {
  const velocity = shown_velocity();
  if (!velocity || !module) return;
  const description = document.getElementById(`description-${name}`);
  if (name === 'orvante') {
    const figure = (which) => Math.round(module._orvante_figure(Number(velocity), which));
    const values = { velocity, turn: figure(0), reunion: figure(3), from: figure(1), to: figure(2) };
    show_text(description, () => text('orvante.description', values));
  } else {
    const number = (label) => (new RegExp(`${label}[^0-9]*([0-9.]+)`).exec(screen_lines.join('\n')) || [])[1];
    const values = { velocity, distance: number('max. distance'), homebody: number('age homebody'),
      voyager: number('age voyager') };
    show_text(description, () => text('pelumis.description', values));
  }
}

// The page repeats the lines the program printed, taken from its text grid,
// each time it waits for a key; a screen reader hears them once per change.
function show_screen_text(module, lines) {
  if (lines.join('\n') === screen_lines.join('\n')) return;
  screen_lines = lines;
  screen_text.replaceChildren(...lines.map((line) => {
    const paragraph = document.createElement('p');
    paragraph.textContent = line;
    return paragraph;
  }));
  describe_picture(module);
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

// --- The program ---------------------------------------------------------------

let running = null;  // the running program's module, while it runs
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

function program_state(state, next_key) {
  enable_keys(true);
  show_state(state, next_key);
}

function ended(code_number) {
  running = null;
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
  running = null;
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

// The function that makes a fresh instance of the program's module; its
// script is in the page, run once, at the first start.
let program_factory = null;

function start() {
  again.hidden = true;
  failure = '';
  enable_keys(false);
  screen_lines = [];
  // Embedded in another site, the first start leaves the focus with the host.
  if (!embedded || started_once) canvas.focus({ preventScroll: true });
  started_once = true;
  let module_ready = null;
  const palette_at_start = palette_number();
  program_factory ??= page_programs[name]();
  program_factory({
    canvas,
    thisProgram: name,
    palette: palette_at_start,
    onExit: ended,
    onState: program_state,
    onText: (lines) => show_screen_text(module_ready, lines),
    printErr: (text) => { failure = text; console.error(`${name}: ${text}`); },
    instantiateWasm: (imports, receive) => {
      page_start.module.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)),
        load_failed).catch(show_error);
      return {};
    },
    preRun: [(module) => { module_ready = module; }],
  }).then((module) => {
    keep_for_offline();
    // Colours chosen while the program loaded reach its canvas now.
    if (palette_number() !== palette_at_start) module._web_use_palette(palette_number());
    colour_swatches(module);
    describe_picture(module);
    if (again.hidden) running = module;
  }, show_error);
}

// A button on the screen is a key press, through the same path as one typed.
// It keeps the focus where it was, so the keys typed after it still count.
function press_button(button) {
  if (running && button.getAttribute('aria-disabled') !== 'true') running.press(button.dataset.code, button.dataset.key);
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

function choose_palette() {
  try {
    localStorage.setItem(palette_key, palette_choice.value);
  } catch {}
  name_colours();
  if (running) {
    running._web_use_palette(palette_number());
    colour_swatches(running);
  }
}

// The screen as it is now, 640 x 480 in the chosen palette, named after the
// program, the velocity and any palette but the standard one.
function save_picture() {
  canvas.toBlob((blob) => {
    if (!blob) return;
    const velocity = shown_velocity();
    const palette = palette_choice.value === 'standard' ? '' : `-${palette_choice.value}`;
    const anchor = link(URL.createObjectURL(blob), '');
    anchor.download = `${name}${velocity ? `-${velocity}` : ''}${palette}.png`;
    anchor.click();
    setTimeout(() => URL.revokeObjectURL(anchor.href), 0);
  }, 'image/png');
}

// --- Start ---------------------------------------------------------------------

const name_is_known = programs.includes(name) && location.protocol !== 'file:';
palette_choice.value = remembered_palette();
use_language(chosen_language());
name_colours();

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

  canvas.addEventListener('pointerdown', () => canvas.focus({ preventScroll: true }));
  again.addEventListener('click', start);
  window.addEventListener('resize', fit_canvas);
  wide_layout.addEventListener('change', fit_canvas);
  watch_pixel_ratio();
  fit_canvas();
  start();
}
