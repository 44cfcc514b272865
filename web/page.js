// Runs one of the two programs on the page's canvas: ?orvante or ?pelumis.
// Each start is a fresh instance of the program's module, so the program
// begins from scratch as a new process would.
'use strict';

const program_names = ['orvante', 'pelumis'];
const serve_command = 'python3 -m http.server -d build-page 8000';

const canvas = document.getElementById('screen');
const below = document.getElementById('below');
const status = document.getElementById('status');
const again = document.getElementById('again');
const message = document.getElementById('message');
const fullscreen = document.getElementById('fullscreen');
const key_buttons = [...document.querySelectorAll('#keypad button')];

// The first parameter names the program, in any case; the rest are ignored.
function asked_program() {
  const first = new URLSearchParams(location.search).keys().next();
  return first.done || first.value === '' ? 'orvante' : first.value.toLowerCase();
}

function show_message(...parts) {
  message.replaceChildren(...parts);
  message.hidden = false;
}

function code(text) {
  const element = document.createElement('code');
  element.textContent = text;
  return element;
}

function link(href, text) {
  const element = document.createElement('a');
  element.href = href;
  element.textContent = text;
  return element;
}

// --- The room the canvas takes -----------------------------------------------

const wide_layout = matchMedia('(min-width: 60em)');
const page_padding = 8;
const column_gap = 16;

// The largest scale at which the screen fits the room, in device pixels per
// screen pixel; a whole one where that leaves at most a quarter of that size
// unused, else that largest scale itself, still drawn without smoothing.
function chosen_scale(room_width, room_height, ratio) {
  const largest = Math.max(Math.min(room_width * ratio / canvas.width, room_height * ratio / canvas.height), 0.25);
  const whole = Math.floor(largest);
  return whole >= 1 && (whole / largest) ** 2 >= 0.75 ? whole : largest;
}

function fit_canvas() {
  if (canvas.hidden) return;
  const ratio = window.devicePixelRatio || 1;
  const legend = document.querySelector('aside:not([hidden])');
  const beside = wide_layout.matches && legend ? legend.getBoundingClientRect().width + column_gap : 0;
  const room_width = document.documentElement.clientWidth - 2 * page_padding - beside;
  const room_height = window.innerHeight - document.querySelector('header').offsetHeight - below.offsetHeight
    - 2 * page_padding;
  const scale = chosen_scale(room_width, room_height, ratio);
  canvas.style.width = `${Math.floor(canvas.width * scale) / ratio}px`;
  canvas.style.height = `${Math.floor(canvas.height * scale) / ratio}px`;
  canvas.dataset.scale = String(scale);
}

// A change of device pixel ratio (another monitor, a zoom) comes without a
// resize on some systems; a query on the current ratio hears of it once.
function watch_pixel_ratio() {
  matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener('change', () => {
    fit_canvas();
    watch_pixel_ratio();
  }, { once: true });
}

// --- The program ---------------------------------------------------------------

let running = null;  // the running program's module, while it runs
let failure = '';

function show_state(state, next_key) {
  const doing = { drawing: 'is drawing', waiting: 'is waiting for a key', ended: 'has ended' }[state];
  status.textContent = `${name} ${doing}${next_key ? `; next key read: ${next_key}` : ''}`;
}

function ended(code_number) {
  running = null;
  for (const button of key_buttons) button.disabled = true;
  if (code_number === 0) show_state('ended', '');
  else status.textContent = `${name} stopped: ${failure || `status ${code_number}`}`;
  again.hidden = false;
  again.focus();
}

function show_error(error) {
  status.textContent = `${name} cannot run here: ${error.message || error}`;
  console.error(error);
}

// The palette's own colours, from the program, for the legend's swatches.
function colour_swatches(module) {
  for (const swatch of document.querySelectorAll('.swatch[data-colour]')) {
    const rgb = module._web_palette_rgb(Number(swatch.dataset.colour));
    swatch.style.backgroundColor = `#${rgb.toString(16).padStart(6, '0')}`;
  }
}

let compiled = null;

function start() {
  again.hidden = true;
  failure = '';
  for (const button of key_buttons) button.disabled = false;
  canvas.focus({ preventScroll: true });
  twinProgram({
    canvas,
    thisProgram: name,
    onExit: ended,
    onState: show_state,
    printErr: (text) => { failure = text; console.error(`${name}: ${text}`); },
    instantiateWasm: (imports, receive) => {
      compiled
        .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
        .catch(show_error);
      return {};
    },
  }).then((module) => {
    colour_swatches(module);
    if (again.hidden) running = module;
  }, show_error);
}

// A button on the screen is a key press, through the same path as one typed.
// It keeps the focus where it was, so the keys typed after it still count.
function press_button(button) {
  if (running) running.press(button.dataset.code, button.dataset.key);
}

function keep_focus(button) {
  button.addEventListener('pointerdown', (event) => event.preventDefault());
  button.addEventListener('mousedown', (event) => event.preventDefault());
}

function set_up_fullscreen() {
  if (!document.fullscreenEnabled) return;
  fullscreen.hidden = false;
  keep_focus(fullscreen);
  fullscreen.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  });
  document.addEventListener('fullscreenchange', () => {
    fullscreen.textContent = document.fullscreenElement ? 'leave full screen' : 'full screen';
    fit_canvas();
  });
}

// --- Start ---------------------------------------------------------------------

const name = asked_program();

if (location.protocol === 'file:') {
  show_message('This page must be served by a web server: opened as a file, the browser will not load ' +
    'the programs. From the folder that holds build-page, run ', code(serve_command),
    ' and open ', link('http://localhost:8000/', 'http://localhost:8000/'), '.');
} else if (!program_names.includes(name)) {
  show_message(`There is no program called "${name}" here. The two that exist are `,
    link('?orvante', 'orvante'), ' and ', link('?pelumis', 'pelumis'), '.');
} else {
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('service-worker.js').catch(() => {});
  document.getElementById(name).setAttribute('aria-current', 'page');
  document.title = `${name}: twin paradox`;
  document.getElementById(`legend-${name}`).hidden = false;
  for (const button of key_buttons) {
    if (button.dataset.program && button.dataset.program !== name) button.remove();
    keep_focus(button);
    button.addEventListener('click', () => press_button(button));
  }
  key_buttons.splice(0, key_buttons.length, ...document.querySelectorAll('#keypad button'));
  canvas.hidden = false;
  below.hidden = false;
  show_state('drawing', '');
  set_up_fullscreen();

  // Compiled once; every start instantiates it afresh. Compiling from the bytes
  // works whatever type the server gives .wasm files.
  compiled = fetch(`${name}.wasm`)
    .then((response) => {
      if (!response.ok) throw new Error(`${name}.wasm: ${response.status} ${response.statusText}`);
      return response.arrayBuffer();
    })
    .then((bytes) => WebAssembly.compile(bytes));
  const loaded = new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = `${name}.js`;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`cannot load ${name}.js`));
    document.head.append(script);
  });

  canvas.addEventListener('pointerdown', () => canvas.focus({ preventScroll: true }));
  again.addEventListener('click', start);
  window.addEventListener('resize', fit_canvas);
  wide_layout.addEventListener('change', fit_canvas);
  watch_pixel_ratio();
  fit_canvas();
  loaded.then(start, show_error);
}
