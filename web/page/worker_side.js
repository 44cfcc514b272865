// The worker's own side, run in the worker: `make_factory` runs the program's
// module script and gives its factory. The canvas comes first, as soon as the
// worker runs; the compiled module with the first start. The worker keeps
// both for every start after.
export function worker_side(make_factory) {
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
  // Firefox throws at a second getContext on a canvas handed to a worker:
  // every start is given the context the first one made.
  function keep_context(given) {
    const make_context = given.getContext.bind(given);
    let context = null;
    given.getContext = (...options) => (context ??= make_context(...options));
    return given;
  }
  onmessage = async ({ data }) => {
    if (data.canvas) canvas = keep_context(data.canvas);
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
