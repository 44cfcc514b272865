// Runs one of the two programs on the page's canvas: ?orvante or ?pelumis.
// Each start is a fresh instance of the program's module, so the program
// begins from scratch as a new process would.
'use strict';

const programs = {
  orvante: 'Keys: + raises the velocity, - lowers it, the space bar ends the program.',
  pelumis: 'Keys: + raises the velocity, - lowers it, the space bar ends the program; after a pass any other key plays it again.',
};
const name = Object.hasOwn(programs, location.search.slice(1)) ? location.search.slice(1) : 'orvante';

const canvas = document.getElementById('screen');
const status = document.getElementById('status');
const again = document.getElementById('again');

// The largest whole multiple of the screen, in device pixels, that fits below the tabs.
function fit_canvas() {
  const ratio = window.devicePixelRatio || 1;
  const room_width = document.documentElement.clientWidth;
  const room_height = window.innerHeight - canvas.offsetTop - document.getElementById('below').offsetHeight - 16;
  const scale = Math.max(1, Math.floor(Math.min(room_width * ratio / canvas.width, room_height * ratio / canvas.height)));
  canvas.style.width = `${canvas.width * scale / ratio}px`;
  canvas.style.height = `${canvas.height * scale / ratio}px`;
}

// Compiled once; every start instantiates it afresh. Compiling from the bytes
// works whatever type the server gives .wasm files.
const compiled = fetch(`${name}.wasm`)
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

let failure = '';

function ended(code) {
  status.textContent = code === 0 ? `${name} has ended.` : `${name} stopped: ${failure || `status ${code}`}`;
  again.hidden = false;
  again.focus();
}

function start() {
  again.hidden = true;
  status.textContent = '';
  failure = '';
  canvas.focus({ preventScroll: true });
  twinProgram({
    canvas,
    thisProgram: name,
    onExit: ended,
    printErr: (text) => { failure = text; console.error(`${name}: ${text}`); },
    instantiateWasm: (imports, receive) => {
      compiled
        .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
        .catch(show_error);
      return {};
    },
  }).catch(show_error);
}

function show_error(error) {
  status.textContent = `${name} cannot run here: ${error.message || error}`;
  console.error(error);
}

document.getElementById(name).setAttribute('aria-current', 'page');
document.getElementById('keys').textContent = programs[name];
document.title = `${name}: twin paradox`;
canvas.addEventListener('pointerdown', () => canvas.focus({ preventScroll: true }));
again.addEventListener('click', start);
window.addEventListener('resize', fit_canvas);
fit_canvas();
loaded.then(start, show_error);
