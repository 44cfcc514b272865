// Where the program runs. Where the browser can hand the canvas to a worker,
// the program's module runs in one of its own, so that the page's thread
// stays free while it draws; elsewhere, or if that worker cannot start, on
// the page's thread. Either way the page drives it through the same calls:
// start(palette), press(code, key, control, alt_or_meta), use_palette(number)
// and picture(), which answers with a promise; and hears of it through
// `heard`: state(state, next_key), text(lines, words), ready(), exit(code),
// error(text), load_failed(error), failed(error).
import { name } from './address.js';
import { worker_side } from './worker_side.js';

const canvas = document.getElementById('screen');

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

// Whether the program runs on the page's thread, once it is placed.
export const runs_in_page = () => program_in_page;

// The worker is asked for once, at the first start, while the module loads.
export const program_place = (heard) => program_worker().then((worker) =>
  (worker ? program_in_worker(worker, heard) : program_here(heard)));
