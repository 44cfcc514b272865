// Measures, by hand and outside the test run, what showing the screen costs in
// Chromium: putImageData per present during one pass of pelumis, and the main
// thread's busy time while orvante waits for a key.
//   TWIN_WEB_PAGE=build-page node web/tests/present_cost.mjs
import { launch, open_program, serve } from './browser.mjs';

// A present copies the converted pixels into the canvas's image, then puts it.
function time_put_image_data() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  const set = Uint8ClampedArray.prototype.set;
  window.twin_present_ms = [];
  window.twin_copy_ms = [];
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    const start = performance.now();
    put.apply(this, args);
    window.twin_present_ms.push(performance.now() - start);
  };
  Uint8ClampedArray.prototype.set = function (...args) {
    const start = performance.now();
    set.apply(this, args);
    window.twin_copy_ms.push(performance.now() - start);
  };
}

function summary(what, times) {
  const sorted = times.slice(1).sort((a, b) => a - b);
  const mean = sorted.reduce((sum, t) => sum + t, 0) / sorted.length;
  return `${what} over ${sorted.length} presents: mean ${mean.toFixed(3)} ms, ` +
    `median ${sorted[sorted.length >> 1].toFixed(3)} ms, max ${sorted[sorted.length - 1].toFixed(3)} ms`;
}

const server = await serve(process.env.TWIN_WEB_PAGE);
const browser = await launch();
try {
  const pelumis = await open_program(browser, server, 'pelumis');
  await pelumis.page.addInitScript(time_put_image_data);
  await pelumis.page.reload();
  await pelumis.page.waitForFunction(() => window.twin_present_ms.length >= 104, null, { timeout: 30000 });
  const { put, copy } = await pelumis.page.evaluate(() => ({ put: window.twin_present_ms, copy: window.twin_copy_ms }));
  console.log(summary('putImageData', put));
  console.log(summary('copy into the ImageData', copy));
  await pelumis.close();

  const orvante = await open_program(browser, server, 'orvante');
  const session = await orvante.page.context().newCDPSession(orvante.page);
  await session.send('Performance.enable');
  await orvante.page.waitForTimeout(1000);
  const busy = async () => {
    const { metrics } = await session.send('Performance.getMetrics');
    return metrics.find((metric) => metric.name === 'TaskDuration').value;
  };
  const before = await busy();
  await orvante.page.waitForTimeout(5000);
  const after = await busy();
  console.log(`orvante waiting for a key: main thread busy ${((after - before) * 1000).toFixed(1)} ms in 5 s`);
  await orvante.close();
} finally {
  await browser.close();
  await server.close();
}
