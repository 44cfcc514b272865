// Both programs on the web page, in the engine TWIN_WEB_ENGINE names: the
// canvas must show the very screens the headless backend draws, and keys must
// act as on the desktop. A check that needs what only some engines' drivers
// give says so with needs(): skipped elsewhere, by that name.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { execFileSync } from 'node:child_process';
import {
  appendFileSync, cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, utimesSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { contrast, delta_e } from './colour_vision.mjs';

import {
  chromium_is_playwrights, describe, device_needs, has, headless_screen, launch, needs, new_page, open_program, page_dir, palette, serve,
  status_text, until_screen, until_screen_differs, until_status, until_waiting,
} from './browser.mjs';

let server;
let browser;

before(async () => {
  server = await serve(page_dir);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// What the page's build worked out for the page: each program's first picture
// and the palettes' table.
function first_pictures_folder() {
  const folder = process.env.TWIN_WEB_FIRST_PICTURES;
  if (!folder) throw new Error('TWIN_WEB_FIRST_PICTURES is not set');
  return folder;
}

// Runs `body` on the page at ?query, and checks that the page reported no error.
async function with_program(query, body, device) {
  const opened = await open_program(browser, server, query, device);
  try {
    await body(opened.page, opened.context);
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.close();
  }
}

describe('orvante', () => {
  test('the start screen is the desktop one, pixel for pixel', async () => {
    await with_program('orvante', async (page) => {
      await until_screen(page, headless_screen('orvante'));
    });
  });

  test('"+" and "-" step the velocity as on the desktop', async () => {
    await with_program('orvante', async (page) => {
      await until_screen(page, headless_screen('orvante'));
      for (let i = 0; i < 3; ++i) await page.keyboard.press('+');
      await until_screen(page, headless_screen('orvante', ['1000:+', '2000:+', '3000:+']));
      await page.keyboard.press('-');
      await until_screen(page, headless_screen('orvante', ['1000:+', '2000:+', '3000:+', '4000:-']));
    });
  });

  test('keys do not scroll the page or take the focus from the screen', async () => {
    await with_program('orvante', async (page) => {
      await until_screen(page, headless_screen('orvante'));
      // Where the focused canvas was brought into view.
      const scrolled = await page.evaluate(() => window.scrollY);
      for (const key of ['ArrowDown', 'ArrowRight', 'PageDown', 'End', 'Shift', 'Enter'])
        await page.keyboard.press(key);
      assert.equal(await page.evaluate(() => window.scrollY), scrolled);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
      // Ignored keys leave the screen; the next "+" still reaches the program.
      await page.keyboard.press('+');
      await until_screen(page, headless_screen('orvante', ['1000:+']));
    }, { width: 500, height: 300 });
  });

  test('the space bar blanks the canvas and the page starts the program again', async () => {
    await with_program('orvante', async (page) => {
      await until_screen(page, headless_screen('orvante'));
      await page.keyboard.press(' ');
      const blank = Buffer.alloc(640 * 480).toString('base64');
      await until_screen(page, blank);
      await page.getByRole('button', { name: 'Start again' }).click();
      await until_screen(page, headless_screen('orvante'));
      await page.keyboard.press('+');
      await until_screen(page, headless_screen('orvante', ['1000:+']));
    });
  });
});

describe('pelumis', () => {
  test('a pass ends on the desktop\'s final picture, and a key typed during a pass waits in the queue', async () => {
    await with_program('pelumis', async (page) => {
      const at_start_velocity = headless_screen('pelumis');
      await until_screen(page, at_start_velocity);

      // Shift alone ends the wait, and queues nothing: the same pass again.
      await until_waiting(page);
      await page.keyboard.press('Shift');
      await until_screen_differs(page, at_start_velocity);
      await page.keyboard.press('Shift');
      await page.keyboard.press('+');
      await until_screen(page, at_start_velocity);

      // The "+" typed during the pass is read only after one more press.
      await until_waiting(page);
      await page.keyboard.press('x');
      await until_screen(page, headless_screen('pelumis', ['10000:+']));
    });
  });
});

// The devices a classroom brings: laptops at two zooms (a zoom shrinks the
// CSS viewport and raises the device pixel ratio), a large screen, a phone and
// a tablet.
const devices = [
  { label: '1366 x 768', viewport: { width: 1366, height: 768 } },
  { label: '1366 x 768 at 125 %', viewport: { width: 1093, height: 614 }, deviceScaleFactor: 1.25 },
  { label: '1920 x 1080', viewport: { width: 1920, height: 1080 } },
  { label: '390 x 844 phone', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  { label: '1024 x 768 tablet', viewport: { width: 1024, height: 768 }, hasTouch: true },
];

// Where the canvas stands and how large it is, in CSS and device pixels.
async function canvas_layout(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio;
    return {
      left: box.left, right: box.right, top: box.top, bottom: box.bottom, width: box.width, height: box.height,
      device_width: Math.round(box.width * ratio), device_height: Math.round(box.height * ratio),
      scale: Number(canvas.dataset.scale), ratio, room_width: document.documentElement.clientWidth,
      room_height: window.innerHeight,
    };
  });
}

// The canvas fits the room, and shows whole device pixels per screen pixel
// unless a whole multiple would leave more than a quarter of the largest fit unused.
function check_scale(layout) {
  assert.ok(layout.left >= 0 && layout.right <= layout.room_width + 0.5, JSON.stringify(layout));
  assert.ok(layout.bottom <= layout.room_height + 0.5, JSON.stringify(layout));
  assert.equal(layout.device_width, Math.floor(640 * layout.scale), JSON.stringify(layout));
  assert.equal(layout.device_height, Math.floor(480 * layout.scale), JSON.stringify(layout));
  if (!Number.isInteger(layout.scale)) {
    const whole = Math.floor(layout.scale);
    assert.ok(whole === 0 || (whole / layout.scale) ** 2 < 0.75, JSON.stringify(layout));
  }
}

describe('the page in a classroom\'s devices', () => {
  for (const device of devices) {
    test(`${device.label}: the canvas is the desktop's screen, as large as the room allows`, device_needs(device), async (t) => {
      await with_program('orvante', async (page) => {
        await until_screen(page, headless_screen('orvante'));
        const layout = await canvas_layout(page);
        check_scale(layout);
        t.diagnostic(`${device.label}: canvas ${layout.width.toFixed(1)} x ${layout.height.toFixed(1)} CSS px, ` +
          `${layout.device_width} x ${layout.device_height} device px, scale ${layout.scale}`);
      }, device);
    });
  }

  test('a change of device pixel ratio without a resize fits the canvas again',
    needs('a device pixel ratio changed without a resize (CDP)'), async () => {
    await with_program('orvante', async (page, context) => {
      await until_screen(page, headless_screen('orvante'));
      assert.equal((await canvas_layout(page)).scale, 1);
      // Headless Chromium changes the ratio on request but tells no media
      // query of it, so the test tells the queries the page asked about.
      const session = await context.newCDPSession(page);
      await session.send('Emulation.setDeviceMetricsOverride',
        { width: 1024, height: 768, deviceScaleFactor: 2, mobile: false });
      assert.equal(await page.evaluate(() => window.devicePixelRatio), 2);
      const heard = await page.evaluate(() => window.twin_media_changed());
      assert.deepEqual(heard, ['(resolution: 1dppx)']);
      const layout = await canvas_layout(page);
      assert.equal(layout.scale, 2);
      check_scale(layout);
      // Armed again, on the new ratio.
      await session.send('Emulation.setDeviceMetricsOverride',
        { width: 1024, height: 768, deviceScaleFactor: 1.5, mobile: false });
      assert.deepEqual(await page.evaluate(() => window.twin_media_changed()), ['(resolution: 2dppx)']);
      check_scale(await canvas_layout(page));
    }, { viewport: { width: 1024, height: 768 } });
  });

  test('on a phone, tapping "+" steps the velocity and tapping "end" ends the program', device_needs(devices[3]), async () => {
    await with_program('orvante', async (page) => {
      await until_screen(page, headless_screen('orvante'));
      const plus = page.getByRole('button', { name: '+ faster', exact: true });
      const box = await plus.boundingBox();
      assert.ok(box.width >= 44 && box.height >= 44, JSON.stringify(box));
      await plus.tap();
      await until_screen(page, headless_screen('orvante', ['1000:+']));  // "velocity:  0.61c"
      await page.getByRole('button', { name: 'end', exact: true }).tap();
      await until_screen(page, Buffer.alloc(640 * 480).toString('base64'));
      await until_status(page, /^orvante has ended$/);
    }, devices[3]);
  });
});

// Put in the page before it loads: counts the module instances made on the page's own thread.
function count_instances() {
  window.twin_instances = 0;
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = (...args) => {
    ++window.twin_instances;
    return instantiate.apply(WebAssembly, args);
  };
}

// Put in the page before it loads: the Blob URLs made and not yet revoked.
function watch_blob_urls() {
  window.twin_blob_urls = new Set();
  const make = URL.createObjectURL;
  const revoke = URL.revokeObjectURL;
  URL.createObjectURL = (object) => {
    const address = make(object);
    window.twin_blob_urls.add(address);
    return address;
  };
  URL.revokeObjectURL = (address) => {
    window.twin_blob_urls.delete(address);
    revoke(address);
  };
}

describe('where the program runs', () => {
  const places = [
    { label: 'where the canvas can go to a worker, in one, not on the page\'s thread', browser_lacks: null, on_page: 0 },
    {
      label: 'without transferControlToOffscreen, on the page\'s thread',
      browser_lacks: () => { delete HTMLCanvasElement.prototype.transferControlToOffscreen; },
      on_page: 1,
    },
    {
      label: 'where no worker can be made, on the page\'s thread',
      browser_lacks: () => { window.Worker = function () { throw new DOMException('refused', 'SecurityError'); }; },
      on_page: 1,
    },
  ];
  for (const { label, browser_lacks, on_page } of places) {
    test(`${label}: orvante runs, takes keys, ends and starts again`, needs('scripts run before the page\'s own'), async () => {
      const opened = await new_page(browser);
      try {
        const page = opened.page;
        await page.addInitScript(count_instances);
        await page.addInitScript(watch_blob_urls);
        if (browser_lacks) await page.addInitScript(browser_lacks);
        await page.goto(`${server.url}?orvante`);
        await until_screen(page, headless_screen('orvante'));
        await until_waiting(page);
        await page.keyboard.press('+');
        await until_screen(page, headless_screen('orvante', ['1000:+']));
        assert.equal(await page.evaluate(() => window.twin_instances), on_page);
        if (has('evaluation in a worker')) assert.equal(page.workers().length, 1 - on_page);
        // The canvas the page gave away can no longer be drawn on from the page.
        const page_can_draw = await page.evaluate(() => {
          try {
            return Boolean(document.getElementById('screen').getContext('2d'));
          } catch {
            return false;
          }
        });
        assert.equal(page_can_draw, on_page === 1);
        await page.keyboard.press(' ');
        await until_status(page, /^orvante has ended$/);
        await until_screen(page, Buffer.alloc(640 * 480).toString('base64'));
        await page.getByRole('button', { name: 'Start again' }).click();
        await until_screen(page, headless_screen('orvante'));
        await until_waiting(page);
        await page.keyboard.press('-');
        await until_screen(page, headless_screen('orvante', ['1000:-']));
        assert.equal(await page.evaluate(() => window.twin_instances), 2 * on_page);
        // The scripts the worker was made from are kept no longer than it needed them.
        assert.deepEqual(await page.evaluate(() => [...window.twin_blob_urls]), []);
        assert.deepEqual(opened.errors, []);
      } finally {
        await opened.close();
      }
    });
  }

  test('a program that fails in its worker while the page waits for an answer: the page says so, and lets the late answer be',
    needs('evaluation in a worker'), async () => {
    const opened = await open_program(browser, server, 'orvante');
    try {
      const page = opened.page;
      await until_waiting(page);
      const [worker] = page.workers();
      // The next question is held back, and the program fails as it comes.
      await worker.evaluate(() => {
        const answer = onmessage;
        onmessage = (event) => {
          if (!event.data.ask) return answer(event);
          globalThis.answer_late = () => answer(event).then(() => postMessage({ text: ['answered late'] }));
          throw new Error('the program failed');
        };
      });
      assert.equal(await page.evaluate(() => screen_picture()), null);
      await until_status(page, /^orvante cannot run here: .*the program failed/);
      await worker.evaluate(() => globalThis.answer_late());
      await page.locator('#screen-text', { hasText: 'answered late' }).waitFor();
      assert.deepEqual(opened.errors.filter((error) => !/the program failed/.test(error)), []);
    } finally {
      await opened.close();
    }
  });
});

describe('keys anywhere on the page', () => {
  test('a key typed with the focus on the page body reaches the program, one typed on a link does not', async () => {
    await with_program('orvante', async (page) => {
      await until_screen(page, headless_screen('orvante'));
      await page.evaluate(() => document.activeElement.blur());
      assert.equal(await page.evaluate(() => document.activeElement.tagName), 'BODY');
      await page.keyboard.press('+');
      await until_screen(page, headless_screen('orvante', ['1000:+']));
      // On a link the key is the link's; back on the body the next one counts.
      await page.focus('#pelumis');
      await page.keyboard.press('+');
      await page.evaluate(() => document.activeElement.blur());
      await page.keyboard.press('-');
      await until_screen(page, headless_screen('orvante', ['1000:+', '2000:-']));
    });
  });

  test('after the end, a key does nothing', async () => {
    await with_program('orvante', async (page) => {
      await until_screen(page, headless_screen('orvante'));
      await page.keyboard.press(' ');
      await until_status(page, /^orvante has ended$/);
      await page.evaluate(() => document.activeElement.blur());
      for (const key of ['+', ' ', 'Enter']) await page.keyboard.press(key);
      assert.equal(await status_text(page), 'orvante has ended');
      assert.equal(await page.getByRole('button', { name: 'Start again' }).isVisible(), true);
      await until_screen(page, Buffer.alloc(640 * 480).toString('base64'));
    });
  });

  test('keys that brought nothing before: Menu, a character beyond Latin-1, Alt+letter', async (t) => {
    if (!has('the Menu key')) t.diagnostic('the Menu key not pressed: the engine\'s driver has none');
    // orvante waits for each; pelumis shows its queue. Each must be queued as
    // NUL and a code, so the "+" behind it is read only one press later.
    await with_program('pelumis', async (page) => {
      const start = headless_screen('pelumis');
      await until_screen(page, start);
      await until_waiting(page);
      const cases = [
        ...(has('the Menu key') ? [{ press: () => page.keyboard.press('ContextMenu'), name: 'key 0x5D' }] : []),
        { press: () => page.keyboard.press('Alt+KeyX'), name: 'key 0x2D' },
        {
          press: () => page.evaluate(() => document.dispatchEvent(
            new KeyboardEvent('keydown', { key: '\u20ac', code: 'KeyE', bubbles: true, cancelable: true }))),
          name: 'key 0x12',
        },
      ];
      for (const { press, name } of cases) {
        // Shift ends the wait and adds nothing: a pass at the same velocity.
        await until_waiting(page);
        await page.keyboard.press('Shift');
        await until_status(page, /^pelumis is drawing$/);
        // Pressed during the pass, the key waits in the queue...
        await press();
        await until_status(page, new RegExp(`^pelumis is drawing; next key read: ${name}$`));
        // ...until the press after the pass reads it: the same velocity again.
        await until_waiting(page);
        await page.keyboard.press('Shift');
        await until_status(page, /^pelumis is drawing$/);
        await until_waiting(page);
        await until_screen(page, start);
      }
    });
  });
});

describe('scrolling by keyboard', () => {
  test('away from the canvas Page Down and the space bar scroll the page and end nothing; on the canvas the space bar ends it',
    async () => {
      await with_program('orvante', async (page) => {
        await until_screen(page, headless_screen('orvante'));
        await until_waiting(page);
        // The legend's text clicked: the focus is on the page itself.
        await page.locator('#legend-orvante h2').click();
        const scrolled = async (key, moved) => {
          const from = await page.evaluate(() => window.scrollY);
          await page.keyboard.press(key);
          await page.waitForFunction(([start, down]) => (down ? window.scrollY > start + 50 : window.scrollY < 1),
            [from, moved === 'down'], { timeout: 5000 }).catch(async () => {
            throw new Error(`${key} from ${from}: scrolled to ${await page.evaluate(() => window.scrollY)}`);
          });
          // A smooth scroll done: the same place over five frames.
          await page.evaluate(() => new Promise((done) => {
            let last = NaN;
            let same = 0;
            const look = () => {
              same = window.scrollY === last ? same + 1 : 0;
              last = window.scrollY;
              if (same >= 5) done();
              else requestAnimationFrame(look);
            };
            look();
          }));
        };
        await scrolled('PageDown', 'down');
        await scrolled('Home', 'up');
        await scrolled(' ', 'down');
        assert.equal(await page.locator('#screen').getAttribute('data-waiting'), 'key');
        assert.match(await status_text(page), /waiting for a key/);
        // "+" typed there is the program's own key, as the page's legend says.
        await page.keyboard.press('+');
        await until_screen(page, headless_screen('orvante', ['1000:+']));
        await page.locator('#screen').focus();
        const layout = await canvas_layout(page);
        assert.ok(layout.top >= -0.5 && layout.bottom <= layout.room_height + 0.5, JSON.stringify(layout));
        await until_waiting(page);
        await page.keyboard.press(' ');
        await until_status(page, /has ended/);
      }, { width: 800, height: 520 });
    });

  test('the space bar held for a second on the canvas ends the program once, and nothing starts again', async () => {
    await with_program('orvante', async (page) => {
      await until_screen(page, headless_screen('orvante'));
      await until_waiting(page);
      await page.keyboard.down(' ');
      // Held: the browser repeats the key down, about 30 times a second.
      for (let repeat = 0; repeat < 30; ++repeat) {
        await page.waitForTimeout(33);
        await page.keyboard.down(' ');
      }
      await page.keyboard.up(' ');
      await page.waitForTimeout(500);
      await until_status(page, /has ended/);
      assert.equal(await page.locator('#again').isVisible(), true);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
      await until_screen(page, Buffer.alloc(640 * 480).toString('base64'));
      // The button still starts it again when pressed on purpose.
      await page.keyboard.press(' ');
      await until_screen(page, headless_screen('orvante'));
    });
  });

  test('at 400 % zoom on 1280 x 800 the focused canvas is scrolled into view at load', async () => {
    await with_program('orvante', async (page) => {
      await until_screen(page, headless_screen('orvante'));
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
      const layout = await canvas_layout(page);
      assert.ok(layout.top < layout.room_height && layout.bottom > 0, JSON.stringify(layout));
    }, { viewport: { width: 320, height: 200 }, deviceScaleFactor: 4 });
  });
});

describe('the queue made visible', () => {
  test('with a key queued in pelumis, the status line names it and the next key acts on it', async () => {
    await with_program('pelumis', async (page) => {
      await until_status(page, /^pelumis is drawing$/);
      await page.keyboard.press('+');
      await until_status(page, /^pelumis is drawing; next key read: \+$/);
      await until_status(page, /^pelumis is waiting for a key; next key read: \+$/);
      // "-" ends the wait; the "+" before it is read, so the velocity rises.
      await page.keyboard.press('-');
      await until_status(page, /^pelumis is drawing; next key read: -$/);
      await until_waiting(page);
      await until_screen(page, headless_screen('pelumis', ['10000:+']));
    });
  });
});

// The colour numbers a screen shows, from the headless dump.
function colours_of(screen) {
  return new Set(Buffer.from(screen, 'base64'));
}

describe('the legend', () => {
  for (const [program, presses] of [['orvante', []], ['pelumis', ['10000:+', '20000:-']]]) {
    test(`${program}: every colour drawn has a swatch in the palette's own colour`, async () => {
      await with_program(program, async (page) => {
        await until_screen(page, headless_screen(program));
        await page.waitForFunction(() => document.querySelector(`#legend-${document.documentElement.dataset.program} .swatch`).style.backgroundColor);
        const swatches = await page.evaluate(() => [...document.querySelectorAll(`#legend-${document.documentElement.dataset.program} .swatch`)]
          .map((swatch) => ({ colour: Number(swatch.dataset.colour), shown: getComputedStyle(swatch).backgroundColor,
            words: swatch.parentElement.textContent.trim() })));
        for (const { colour, shown, words } of swatches) {
          const rgb = palette[colour];
          assert.equal(shown, `rgb(${rgb >> 16}, ${(rgb >> 8) & 255}, ${rgb & 255})`, words);
          assert.ok(words.length > 10, words);
        }
        const listed = new Set(swatches.map((swatch) => swatch.colour));
        for (const colour of colours_of(headless_screen(program, presses)))
          if (colour !== 0) assert.ok(listed.has(colour), `colour ${colour} is drawn but not in the legend`);
        const legend = await page.evaluate(() => document.querySelector(`#legend-${document.documentElement.dataset.program}`).textContent);
        for (const unit of ['(Ys)', '(LYs)', 'speed of light']) assert.ok(legend.includes(unit), unit);
        // Each entry names its colour in words.
        for (const { words } of swatches) assert.match(words, /^(white|brown|green|light magenta|dark grey|magenta|light red|light blue|light grey): /);
      });
    });
  }
});

describe('messages and addresses', () => {
  test('opened as a file, the page says it must be served, and links the single file, which runs there', async () => {
    const opened = await new_page(browser);
    try {
      const page = opened.page;
      await page.goto(`${pathToFileURL(`${page_dir}/index.html`).href}?orvante`);
      const message = page.getByRole('alert');
      await message.waitFor();
      assert.match(await message.textContent(), /must be served.*open twin-paradox-offline\.html instead/s);
      assert.doesNotMatch(await message.textContent(), /python/);
      assert.equal(await page.locator('#screen').isVisible(), false);
      await message.getByRole('link', { name: 'twin-paradox-offline.html' }).click();
      await page.waitForURL(/twin-paradox-offline\.html/);
      await until_screen(page, headless_screen('orvante'));
    } finally {
      await opened.close();
    }
  });

  test('an unknown program names the two that exist', async () => {
    await with_program('turnaround', async (page) => {
      const message = page.getByRole('alert');
      await message.waitFor();
      assert.match(await message.textContent(), /no program called "turnaround".*orvante.*pelumis/s);
      assert.equal(await page.locator('#screen').isVisible(), false);
    });
  });

  test('a name from the address with direction marks in it stays inside its own isolated run', async () => {
    await with_program(encodeURIComponent('\u202egnorw\u202c'), async (page) => {
      const message = page.getByRole('alert');
      await message.waitFor();
      assert.equal(await message.locator('bdi').textContent(), '\u202egnorw\u202c');
      assert.match(await message.textContent(), /no program called "\u202egnorw\u202c" here\. The two that exist are orvante and pelumis/);
    });
  });

  for (const query of ['PELUMIS', 'pelumis&x=1', 'Pelumis=1&orvante']) {
    test(`?${query} runs pelumis`, async () => {
      await with_program(query, async (page) => {
        await until_screen(page, headless_screen('pelumis'));
        await until_status(page, /^pelumis /);
      });
    });
  }
});

describe('from a server set up as docs/serving.md shows', () => {
  // As the server answered the browser's requests: brotli where the engine
  // asks for it over plain HTTP, else gzip.
  test('the brotli copies go out, the .wasm as application/wasm, and both programs show their screens', async () => {
    const encoding = has('brotli over plain HTTP') ? 'br' : 'gzip';
    const compressing = await serve(page_dir, { compress: true });
    const opened = await new_page(browser);
    try {
      for (const program of ['orvante', 'pelumis']) {
        await opened.page.goto(`${compressing.url}?${program}`);
        await until_screen(opened.page, headless_screen(program));
        for (const file of ['index.html', `${program}.wasm`])
          assert.equal(compressing.sent_headers(file)?.['Content-Encoding'], encoding, file);
        assert.equal(compressing.sent_headers(`${program}.wasm`)['Content-Type'], 'application/wasm');
      }
      assert.deepEqual(opened.errors, []);
    } finally {
      await opened.close();
      await compressing.close();
    }
  });
});

describe('the student\'s language', () => {
  const german = { viewport: { width: 1000, height: 800 }, locale: 'de-CH' };
  test('with German first among the browser\'s languages the page is German; the switch is remembered',
    device_needs(german), async () => {
    await with_program('orvante', async (page) => {
      await until_status(page, /^orvante (zeichnet|wartet auf eine Taste)$/);
      assert.equal(await page.locator('#legend-orvante h2').textContent(), 'Was orvante zeigt');
      // The screen's English words, explained in German.
      assert.match(await page.locator('#legend-orvante .screen-words').textContent(), /„velocity“ ist die Geschwindigkeit/);
      assert.equal(await page.getByRole('button', { name: 'Ende', exact: true }).isVisible(), true);
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'de');
      await until_screen(page, headless_screen('orvante'));
      await until_status(page, /^orvante wartet auf eine Taste$/);

      await page.getByLabel('Sprache').selectOption('en');
      await until_status(page, /^orvante is waiting for a key$/);
      await page.reload();
      await until_screen(page, headless_screen('orvante'));
      await until_status(page, /^orvante is waiting for a key$/);
      assert.equal(await page.locator('#legend-orvante h2').textContent(), 'What orvante shows');
      assert.equal(await page.getByLabel('Language').inputValue(), 'en');
    }, german);
  });

  test('German: numbers with a decimal comma in what the page writes, the screen\'s own in English; the title names the program',
    needs('the browser\'s languages'), async () => {
      await with_program('pelumis', async (page) => {
        await until_screen(page, headless_screen('pelumis'));
        await until_waiting(page);
        assert.match(await page.locator('#description-pelumis').textContent(),
          /^Bei 0,60c: .* bis 30,0 Lichtjahre .* Daheimgebliebene 100,0 Jahre alt und der Reisende 80,0\.$/);
        // The screen's lines stay as the program printed them, marked as English.
        assert.match(await page.locator('#screen-text').textContent(), /velocity: {2}0\.60c/);
        assert.equal(await page.evaluate(() => document.querySelector('#screen-text p').closest('[lang]').lang), 'en');
        const quoted = await page.evaluate(() => [...document.querySelectorAll('#legend-pelumis [lang="en"]')]
          .map((span) => span.textContent));
        assert.deepEqual(quoted.slice(0, 4), ['age homebody', 'age voyager', 'velocity', 'max. distance']);
        assert.equal(await page.title(), 'pelumis: Zwillingsparadoxon');
        await page.getByLabel('Sprache').selectOption('fr');
        await page.waitForFunction(() => document.documentElement.lang === 'fr');
        assert.equal(await page.title(), 'pelumis\u00a0: paradoxe des jumeaux');
        assert.match(await page.locator('#description-pelumis').textContent(), /^À 0,60c\u00a0: /);
        // A key queued during a pass is named in the page's language.
        await page.getByLabel('Langue').selectOption('de');
        await page.waitForFunction(() => document.documentElement.lang === 'de');
        await page.locator('#screen').focus();
        await page.keyboard.press('x');
        await page.keyboard.press(' ');
        await until_status(page, /als Nächstes gelesene Taste: Leertaste$/);
      }, { viewport: { width: 1000, height: 800 }, locale: 'de-DE' });
    });

  test('a Brazilian browser gets Brazilian Portuguese, a Portuguese one European Portuguese', needs('the browser\'s languages'), async () => {
    for (const [locale, language, words] of [['pt-BR', 'pt-BR', /tela/], ['pt-PT', 'pt', /ecrã/]]) {
      await with_program('orvante', async (page) => {
        await page.waitForFunction((code) => document.documentElement.lang === code, language);
        assert.match(await page.locator('#legend-orvante .screen-words').textContent(), words);
      }, { viewport: { width: 1000, height: 800 }, locale });
    }
  });
});

describe('without a network', () => {
  test('the page opened once opens again, both programs, with the network cut', async () => {
    const offline = await serve(page_dir);
    const opened = await open_program(browser, offline, 'orvante');
    try {
      const page = opened.page;
      await until_screen(page, headless_screen('orvante'));
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 10000 });
      offline.set_down(true);
      await page.reload();
      await until_screen(page, headless_screen('orvante'));
      await page.keyboard.press('+');
      await until_screen(page, headless_screen('orvante', ['1000:+']));
      await page.goto(`${offline.url}?pelumis`);
      await until_screen(page, headless_screen('pelumis'));
      assert.deepEqual(opened.errors.filter((error) => !/ERR_|Failed to load resource/.test(error)), []);
    } finally {
      await opened.close();
      await offline.close();
    }
  });
});

// A version of the page as the build puts it together, with `marker` in
// orvante's legend title and in orvante's module script, its files 30 days
// old: an ordinary server's Last-Modified then lets the browser's cache keep
// them for days. The scripts that go into the page come from the sources and
// from the programs' build (TWIN_WEB_PROGRAMS).
const web_sources = fileURLToPath(new URL('..', import.meta.url));
// A copy of the built page with its sources as the build has them before
// put-together.mjs runs, for `change` to change.
function page_sources(change) {
  const programs_built = process.env.TWIN_WEB_PROGRAMS;
  if (!programs_built) throw new Error('TWIN_WEB_PROGRAMS is not set');
  const folder = mkdtempSync(join(tmpdir(), 'twin-page-'));
  cpSync(page_dir, folder, { recursive: true });
  for (const file of ['index.html', 'page.js', 'page']) cpSync(join(web_sources, file), join(folder, file), { recursive: true });
  const programs = JSON.parse(readFileSync(join(first_pictures_folder(), 'programs.json'), 'utf8'));
  for (const program of programs) cpSync(join(programs_built, `${program}.js`), join(folder, `${program}.js`));
  change(folder);
  return folder;
}

function put_together(folder) {
  execFileSync(process.execPath,
    [join(web_sources, 'put-together.mjs'), folder, join(web_sources, 'service-worker.js.in'), first_pictures_folder()],
    { stdio: 'pipe' });
}

function page_version(marker) {
  const folder = page_sources((sources) => {
    const english_file = join(sources, 'messages', 'en.json');
    const english = JSON.parse(readFileSync(english_file, 'utf8'));
    english['orvante.title'] = `What orvante shows, ${marker}`;
    writeFileSync(english_file, JSON.stringify(english));
    appendFileSync(join(sources, 'orvante.js'), `\nglobalThis.twin_script_marker = '${marker}';\n`);
    // A custom section, which the program ignores, makes each version's .wasm bytes its own.
    const name = Buffer.from('twin-marker');
    const payload = Buffer.from(marker);
    appendFileSync(join(sources, 'orvante.wasm'), Buffer.concat([Buffer.from([0, 1 + name.length + payload.length, name.length]), name, payload]));
  });
  put_together(folder);
  const month_ago = new Date(Date.now() - 30 * 24 * 3600 * 1000);
  for (const file of readdirSync(folder, { recursive: true })) utimesSync(join(folder, file), month_ago, month_ago);
  return folder;
}

describe('putting the page together', () => {
  // Each a fault in the page's modules that would leave the bundled script
  // short of something, caught by the build instead of by a student.
  const faults = [
    ['a module nothing imports', 'page/unused.js', 'export function unused() {}\n', /nothing imports page\/unused\.js/],
    ['a name the module does not export', 'page.js', "import { no_such_name } from './page/keys.js';\n",
      /page\.js imports no_such_name, which page\/keys\.js does not export/],
    ['two modules that import each other', 'page/languages.js', "import { name_colours } from './palette.js';\n",
      /page\/palette\.js and page\/languages\.js import each other/],
    ['an export of a form it does not read', 'page/keys.js', 'export default 1;\n', /page\/keys\.js has an import or export it cannot bundle/],
  ];
  for (const [fault, file, added, said] of faults) {
    test(`the build stops at ${fault}`, () => {
      const folder = page_sources((sources) => appendFileSync(join(sources, file), added));
      try {
        assert.throws(() => put_together(folder), (error) => said.test(String(error.stderr)));
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
    });
  }
});

// The page's text, and the marker of the program's script where it runs: in
// the program's worker, or on the page where there is none.
async function versions_shown(page) {
  const where = page.workers().at(-1) ?? page;
  return {
    page: await page.locator('#legend-orvante h2').textContent(),
    script: await where.evaluate(() => globalThis.twin_script_marker),
  };
}

describe('updates and school networks', () => {
  const folders = [];
  after(() => { for (const folder of folders) rmSync(folder, { recursive: true, force: true }); });

  // The page opened once, with its worker in charge, from a server of its own.
  async function opened_once(folder) {
    const own = await serve(folder);
    const opened = await open_program(browser, own, 'orvante');
    await until_screen(opened.page, headless_screen('orvante'));
    await opened.page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 10000 });
    return { ...opened, server: own, close: async () => { await opened.close(); await own.close(); } };
  }

  test('after an update, the next load is the new page and the new program, together', needs('evaluation in a worker'),
    async () => {
    const [first, second] = [page_version('version 1'), page_version('version 2')];
    folders.push(first, second);
    const opened = await opened_once(first);
    try {
      assert.deepEqual(await versions_shown(opened.page), { page: 'What orvante shows, version 1', script: 'version 1' });
      opened.server.set_folder(second);
      await opened.page.reload();
      await until_screen(opened.page, headless_screen('orvante'));
      assert.deepEqual(await versions_shown(opened.page), { page: 'What orvante shows, version 2', script: 'version 2' });
    } finally {
      await opened.close();
    }
  });

  // Every kept file with a version in its address: whether its bytes have the hash the address names.
  const kept_against_addresses = (page) => page.evaluate(async () => {
    const found = [];
    for (const name of await caches.keys()) {
      const cache = await caches.open(name);
      for (const request of await cache.keys()) {
        const named = new URL(request.url).searchParams.get('v');
        if (!named) continue;
        const bytes = await (await cache.match(request)).arrayBuffer();
        const hash = [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))]
          .map((byte) => byte.toString(16).padStart(2, '0')).join('').slice(0, named.length);
        found.push({ address: new URL(request.url).pathname + new URL(request.url).search, matches: hash === named });
      }
    }
    return found;
  });

  // The page's text and script marker once the page has settled on one,
  // through any reload of its own.
  async function settled_versions(page) {
    for (let tries = 0; tries < 100; ++tries) {
      try {
        if (await page.evaluate(() => document.getElementById('screen')?.dataset.waiting === 'key')) return await versions_shown(page);
      } catch {}  // between two documents
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    throw new Error('the page never waited for a key');
  }

  // Each: how a copy in progress leaves the new version's .wasm on the server.
  const copies_in_progress = [
    ['the old version\'s .wasm under the new name', (first, copying) => cpSync(join(first, 'orvante.wasm'), join(copying, 'orvante.wasm'))],
    ['no .wasm yet', (first, copying) => rmSync(join(copying, 'orvante.wasm'))],
  ];
  for (const [in_progress, leave] of copies_in_progress) {
    test(`an update copied file by file, with ${in_progress}: the kept version runs until the new one is whole, then the new one, and nothing kept differs from its address`,
      needs('evaluation in a worker'), async () => {
      const [first, third] = [page_version('version 1'), page_version('version 3')];
      const copying = mkdtempSync(join(tmpdir(), 'twin-page-'));
      cpSync(third, copying, { recursive: true });
      leave(first, copying);
      folders.push(first, third, copying);
      const opened = await opened_once(first);
      try {
        const page = opened.page;
        opened.server.set_folder(copying);
        for (let visit = 0; visit < 3; ++visit) {
          await page.reload();
          assert.deepEqual(await settled_versions(page), { page: 'What orvante shows, version 1', script: 'version 1' });
          await until_screen(page, headless_screen('orvante'));
          assert.equal(await page.locator('#message').isVisible(), false);
        }
        const kept = await kept_against_addresses(page);
        assert.ok(kept.length > 5, JSON.stringify(kept));
        assert.deepEqual(kept.filter((file) => !file.matches), []);

        opened.server.set_folder(third);
        let shown = null;
        for (let visit = 0; visit < 3 && shown?.script !== 'version 3'; ++visit) {
          await page.reload();
          shown = await settled_versions(page);
          // The new version's worker, installed whole, takes over the page.
          if (shown.script !== 'version 3') {
            await page.evaluate(() => new Promise((resolve) => {
              navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true });
              setTimeout(resolve, 5000);
            }));
          }
        }
        assert.deepEqual(shown, { page: 'What orvante shows, version 3', script: 'version 3' });
        await until_screen(page, headless_screen('orvante'));
        assert.deepEqual((await kept_against_addresses(page)).filter((file) => !file.matches), []);
        assert.deepEqual(opened.errors.filter((error) => !/integrity|digest|Failed to load resource|ERR_/.test(error)), []);
      } finally {
        await opened.close();
      }
    });
  }

  test('from a server that sends index.html on to its folder\'s address, the page stays kept, and opens offline', async () => {
    const own = await serve(page_dir);
    own.set_answer('/index.html', { status: 301, headers: { Location: '/?orvante' } });
    const opened = await new_page(browser);
    try {
      const page = opened.page;
      await page.goto(`${own.url}index.html?orvante`);
      await until_screen(page, headless_screen('orvante'));
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 10000 });
      await page.goto(`${own.url}index.html?orvante`);
      await until_screen(page, headless_screen('orvante'));
      assert.notDeepEqual(await page.evaluate(() => caches.keys()), []);
      own.set_down(true);
      await page.goto(`${own.url}index.html?orvante`);
      await until_screen(page, headless_screen('orvante'));
    } finally {
      await opened.close();
      await own.close();
    }
  });

  test('from a server that answers the page only as index.html, not at its folder\'s address, it is kept for offline use all the same', async () => {
    const own = await serve(page_dir);
    own.set_answer('/', { status: 404 });
    const opened = await new_page(browser);
    try {
      const page = opened.page;
      await page.goto(`${own.url}index.html?orvante`);
      await until_screen(page, headless_screen('orvante'));
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 10000 });
      own.set_down(true);
      await page.goto(`${own.url}index.html?pelumis`);
      await until_screen(page, headless_screen('pelumis'));
    } finally {
      await opened.close();
      await own.close();
    }
  });

  test('with the server taking requests and never answering, the kept page comes within seconds', async () => {
    const opened = await opened_once(page_dir);
    try {
      opened.server.set_mode('stalled');
      const reloaded = Date.now();
      await opened.page.reload({ timeout: 15000 });
      await until_screen(opened.page, headless_screen('orvante'), 15000);
      const waited = Date.now() - reloaded;
      assert.ok(waited < 8000, `the page came after ${waited} ms`);
    } finally {
      await opened.close();
    }
  });

  test('behind a captive portal that answers every request, and offline after it, the real page opens', async () => {
    const opened = await opened_once(page_dir);
    try {
      opened.server.set_mode('portal');
      await opened.page.reload();
      await until_screen(opened.page, headless_screen('orvante'));
      await opened.page.goto(`${opened.server.url}?pelumis`);
      await until_screen(opened.page, headless_screen('pelumis'));
      opened.server.set_mode('down');
      await opened.page.goto(`${opened.server.url}?orvante`);
      await until_screen(opened.page, headless_screen('orvante'));
      assert.equal(await opened.page.locator('#legend-orvante h2').textContent(), 'What orvante shows');
      const kept = await opened.page.evaluate(async () => {
        const texts = [];
        for (const name of await caches.keys()) {
          const cache = await caches.open(name);
          for (const request of await cache.keys()) texts.push((await (await cache.match(request)).clone().text()));
        }
        return texts.filter((body) => body.includes('Log in to the school network')).length;
      });
      assert.equal(kept, 0);
    } finally {
      await opened.close();
    }
  });
});

describe('after the page has moved or gone', () => {
  // Each: what the server answers, by path, once the page is no longer there; and what the student then sees.
  const moved = { status: 200, headers: { 'Content-Type': 'text/html' }, body: '<!doctype html><title>moved</title><p>The twins have moved to the science site.' };
  const changes = [
    ['the page answered with 301', { '/': { status: 301, headers: { Location: '/moved.html' } },
      '/index.html': { status: 301, headers: { Location: '/moved.html' } }, '/moved.html': moved }, 'The twins have moved to the science site.'],
    ['the page answered with 404', { '/': { ...moved, status: 404 }, '/index.html': { ...moved, status: 404 } },
      'The twins have moved to the science site.'],
    ['another site at the root, and service-worker.js answered with 404', {
      '/': { status: 200, headers: { 'Content-Type': 'text/html' }, body: '<!doctype html><title>school</title><p>The school\'s new site' },
      '/service-worker.js': { status: 404 } }, 'The school\'s new site'],
  ];
  for (const [change, answers, seen] of changes) {
    test(`served at the root, then ${change}: the next visit shows what the server says, and nothing of the page is kept`, async () => {
      const own = await serve(page_dir);
      const opened = await open_program(browser, own, 'orvante');
      try {
        const page = opened.page;
        await until_screen(page, headless_screen('orvante'));
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 10000 });
        for (const [path, answer] of Object.entries(answers)) own.set_answer(path, answer);
        await page.goto(own.url);
        await page.getByText(seen).waitFor();
        const left = await page.evaluate(async () => ({
          caches: (await caches.keys()).filter((name) => name.startsWith('twin-page')),
          workers: (await navigator.serviceWorker.getRegistrations()).length,
        }));
        assert.deepEqual(left, { caches: [], workers: 0 });
        await page.goto(`${own.url}?pelumis`);
        await page.getByText(seen).waitFor();
      } finally {
        await opened.close();
        await own.close();
      }
    });
  }
});

describe('while the program loads', () => {
  const login_page = { status: 200, contentType: 'text/html', body: '<!doctype html><p>Log in to the school network' };
  const failures = [
    { label: 'the .wasm answered with a login page', file: '**/orvante.wasm?*', answer: login_page },
    { label: 'the .wasm missing', file: '**/orvante.wasm?*', answer: { status: 404, body: '' } },
  ];
  for (const { label, file, answer } of failures) {
    test(`${label}: one clear message with a retry, the keys disabled; the retry loads it`, needs('request interception'),
      async () => {
      const opened = await new_page(browser);
      try {
        const page = opened.page;
        await page.route(file, (route) => route.fulfill(answer));
        await page.goto(`${server.url}?orvante`);
        await until_status(page, /^orvante could not be loaded$/);
        const message = page.getByRole('alert');
        assert.match(await message.textContent(), /did not get orvante whole/);
        for (const key of ['+ faster', '\u2212 slower', 'end'])
          assert.equal(await page.getByRole('button', { name: key, exact: true }).isDisabled(), true);
        await page.unroute(file);
        await message.getByRole('button', { name: 'Try again' }).click();
        await until_screen(page, headless_screen('orvante'));
        assert.equal(await page.getByRole('button', { name: '+ faster', exact: true }).isDisabled(), false);
      } finally {
        await opened.close();
      }
    });
  }

  test('while the .wasm takes 5 s, the page says it is loading and a tap on a key is kept for the program',
    needs('request interception'), async () => {
    const opened = await new_page(browser);
    try {
      const page = opened.page;
      let release;
      const released = new Promise((resolve) => { release = resolve; });
      await page.route('**/pelumis.wasm?*', async (route) => { await released; await route.continue(); });
      await page.goto(`${server.url}?pelumis`);
      await until_status(page, /^pelumis is loading$/);
      await page.waitForTimeout(1000);
      assert.equal(await status_text(page), 'pelumis is loading');
      await page.getByRole('button', { name: '+ faster', exact: true }).click();
      await page.waitForTimeout(4000);
      assert.equal(await status_text(page), 'pelumis is loading');
      release();
      // The tap is queued as a "+" typed then would be, read at the first wait.
      await until_status(page, /^pelumis is waiting for a key; next key read: \+$/);
      assert.equal(await page.getByRole('button', { name: '+ faster', exact: true }).isDisabled(), false);
      assert.deepEqual(opened.errors, []);
    } finally {
      await opened.close();
    }
  });
});

// What the page shows of the screen in every frame until the program waits
// for a key, with the program on the page's thread: in each frame, how many
// pixels of the first picture over the screen, or of the screen once it has
// gone, differ from `expected` (base64 colour numbers of the standard palette).
function frames_recorded({ expected, colours }) {
  const wanted = Uint8Array.from(atob(expected), (c) => c.charCodeAt(0));
  window.twin_frames = [];
  const record = () => {
    const screen = document.getElementById('screen');
    if (screen) {
      const over = document.getElementById('first-picture');
      const shown = window.twin_canvas_numbers(over?.isConnected ? over : screen, colours);
      window.twin_frames.push(shown.reduce((count, number, i) => count + (number !== wanted[i]), 0));
    }
    if (screen?.dataset.waiting !== 'key') requestAnimationFrame(record);
  };
  requestAnimationFrame(record);
}

const on_the_page = () => { delete HTMLCanvasElement.prototype.transferControlToOffscreen; };

describe('before the program has arrived', () => {
  // The page's first picture, with the .wasm held back until release().
  async function held_back(program, { palette = null, folder_server = server, before = [] } = {}) {
    const opened = await new_page(browser);
    if (palette) await opened.page.addInitScript((name) => localStorage.setItem('twin-palette', name), palette);
    for (const [script, argument] of before) await opened.page.addInitScript(script, argument);
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    await opened.page.route(`**/${program}.wasm?*`, async (route) => { await released; await route.continue(); });
    await opened.page.goto(`${folder_server.url}?${program}`);
    return { ...opened, release };
  }

  const first_picture_shown = (page, colours) =>
    page.evaluate((table) => [...window.twin_canvas_numbers(document.getElementById('first-picture'), table)], colours);

  const cases = [
    { program: 'orvante', palette: 'colour-safe', screen: () => headless_screen('orvante') },
    { program: 'pelumis', palette: 'light', screen: () => headless_screen('pelumis', ['--first-pause']) },
  ];
  for (const { program, palette, screen } of cases) {
    test(`${program}: its first picture is there at once, in the remembered palette (${palette}), until the program's own`,
      needs('request interception'), async () => {
        const opened = await held_back(program, { palette });
        try {
          const page = opened.page;
          await page.locator('#screen[data-first-picture="painted"]').waitFor();
          const expected = Buffer.from(screen(), 'base64');
          assert.ok(Buffer.from(await first_picture_shown(page, palette_table()[palette])).equals(expected));
          assert.equal(await status_text(page), `${program} is loading`);
          opened.release();
          await until_status(page, new RegExp(`^${program} is (drawing|waiting for a key)`));
          await page.locator('#first-picture').waitFor({ state: 'detached' });
          assert.deepEqual(opened.errors, []);
        } finally {
          await opened.close();
        }
      });
  }

  test('the legend\'s swatches show the remembered palette\'s colours while the program loads', needs('request interception'),
    async () => {
    const opened = await held_back('orvante', { palette: 'light' });
    try {
      const page = opened.page;
      await until_status(page, /^orvante is loading$/);
      const colours = palette_table().light;
      const swatches = await page.evaluate(() => [...document.querySelectorAll('#legend-orvante .swatch')]
        .map((swatch) => [Number(swatch.dataset.colour), getComputedStyle(swatch).backgroundColor]));
      assert.ok(swatches.length > 0);
      for (const [colour, shown] of swatches) {
        const rgb = colours[colour];
        assert.equal(shown, `rgb(${rgb >> 16}, ${(rgb >> 8) & 255}, ${rgb & 255})`, `colour ${colour}`);
      }
      assert.equal(await status_text(page), 'orvante is loading');
    } finally {
      await opened.close();
    }
  });

  test('orvante, on the page\'s thread: every frame shows its complete first picture, until the program waits',
    needs('request interception'), async () => {
    const expected = headless_screen('orvante');
    const record = { expected, colours: palette_table().standard };
    const opened = await held_back('orvante', { before: [[on_the_page], [frames_recorded, record]] });
    try {
      const page = opened.page;
      await page.locator('#screen[data-first-picture="painted"]').waitFor();
      await page.waitForTimeout(200);
      opened.release();
      await until_waiting(page);
      const frames = await page.evaluate(() => window.twin_frames);
      assert.ok(frames.length >= 2, `${frames.length} frames recorded`);
      assert.deepEqual(frames.filter((count) => count > 0), [], 'frames that differ from the first picture');
      assert.equal(await page.locator('#first-picture').count(), 0);
    } finally {
      await opened.close();
    }
  });

  for (const [where, before] of [['in its worker', []], ['on the page\'s thread', [[on_the_page]]]]) {
    test(`${where}: keys typed before the program arrives reach it in order, each as if typed when it waits`,
      needs('request interception'), async () => {
      const opened = await held_back('orvante', { before });
      try {
        const page = opened.page;
        await page.locator('#screen[data-first-picture="painted"]').waitFor();
        for (const key of ['+', '+', '-', '+']) await page.keyboard.press(key);
        assert.equal(await status_text(page), 'orvante is loading');
        opened.release();
        await until_screen(page, headless_screen('orvante', ['1000:+', '2000:+', '3000:-', '4000:+']));
        await until_waiting(page);
        await page.keyboard.press('+');
        await until_screen(page, headless_screen('orvante', ['1000:+', '2000:+', '3000:-', '4000:+', '5000:+']));
        assert.deepEqual(opened.errors, []);
      } finally {
        await opened.close();
      }
    });
  }

  for (const [where, before] of [['in its worker', []], ['on the page\'s thread', [[on_the_page]]]]) {
    test(`${where}: taps on the screen's keys before the program arrives reach it in order, with the keys typed`,
      needs('request interception'), async () => {
        const opened = await held_back('orvante', { before });
        try {
          const page = opened.page;
          await page.locator('#screen[data-first-picture="painted"]').waitFor();
          await page.getByRole('button', { name: '+ faster', exact: true }).click();
          await page.keyboard.press('+');
          await page.getByRole('button', { name: '\u2212 slower', exact: true }).click();
          assert.equal(await status_text(page), 'orvante is loading');
          opened.release();
          await until_screen(page, headless_screen('orvante', ['1000:+', '2000:+', '3000:-']));
          assert.deepEqual(opened.errors, []);
        } finally {
          await opened.close();
        }
      });
  }

  // The page as built, but with its first pictures changed.
  const mangled = [
    { label: 'none for the program', change: (pictures) => ({ ...pictures, orvante: undefined }) },
    { label: 'runs short of the screen', change: (pictures) => ({ ...pictures, orvante: pictures.orvante.slice(0, -1) }) },
  ];
  for (const { label, change } of mangled) {
    test(`with first pictures ${label}, none is painted and the program starts as it would without`,
      needs('request interception'), async () => {
      const folder = mkdtempSync(join(tmpdir(), 'twin-page-'));
      cpSync(page_dir, folder, { recursive: true });
      const page_file = join(folder, 'index.html');
      // The script changed, its digest in the page's policy no longer matches: the policy goes.
      writeFileSync(page_file, readFileSync(page_file, 'utf8').replace(/(const pictures = )(\{[^}]*\})/,
        (_, start, pictures) => start + JSON.stringify(change(JSON.parse(pictures))))
        .replace(/<meta http-equiv="Content-Security-Policy"[^>]*>/, ''));
      const own = await serve(folder);
      const opened = await held_back('orvante', { folder_server: own });
      try {
        const page = opened.page;
        await until_status(page, /^orvante is loading$/);
        assert.equal(await page.locator('#screen').getAttribute('data-first-picture'), null);
        assert.equal(await page.locator('#first-picture').count(), 0);
        opened.release();
        await until_screen(page, headless_screen('orvante'));
        assert.deepEqual(opened.errors, []);
      } finally {
        await opened.close();
        await own.close();
        rmSync(folder, { recursive: true, force: true });
      }
    });
  }
});

describe('by keyboard alone', () => {
  test('Tab and Shift+Tab move the focus from the canvas to the page\'s controls while orvante runs', async () => {
    await with_program('orvante', async (page) => {
      await until_screen(page, headless_screen('orvante'));
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.textContent), '+ faster');
      // Enter on the focused key is a "+", and the focus stays on it.
      await page.keyboard.press('Enter');
      await until_screen(page, headless_screen('orvante', ['1000:+']));
      await page.keyboard.press('Shift+Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
      await page.keyboard.press('Shift+Tab');
      assert.notEqual(await page.evaluate(() => document.activeElement.id), 'screen');
      // The focus is drawn: an outline that forced colours keep.
      const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
      assert.equal(outline, 'solid');
    });
  });

  test('in another site\'s 800 x 600 frame the host keeps the focus on load, and Tab reaches its field after the frame',
    needs('frames of another origin'), async () => {
      const opened = await new_page(browser, { viewport: { width: 1000, height: 900 } });
      try {
        const page = opened.page;
        // The host is another origin than the page: localhost against 127.0.0.1.
        const framed = server.url.replace('127.0.0.1', 'localhost');
        await page.setContent(`<input id="before" autofocus><iframe src="${framed}?pelumis" width="800" height="600"
          title="pelumis"></iframe><input id="after">`);
        await page.focus('#before');
        const frame = page.frameLocator('iframe');
        await frame.locator('#screen[data-waiting="key"]').waitFor({ timeout: 20000 });
        assert.equal(await page.evaluate(() => document.activeElement.id), 'before');
        let reached = false;
        for (let i = 0; i < 30 && !reached; ++i) {
          await page.keyboard.press('Tab');
          reached = await page.evaluate(() => document.activeElement.id === 'after');
        }
        assert.ok(reached, 'Tab never left the frame');
      } finally {
        await opened.close();
      }
    });
});

// The texts the live region held, one entry each time it changed.
async function record_live_region(page) {
  await page.evaluate(() => {
    window.twin_announced = [];
    const region = document.getElementById('screen-text');
    new MutationObserver(() => window.twin_announced.push(region.innerText.trim()))
      .observe(region, { childList: true, subtree: true, characterData: true });
  });
}

describe('what the screen says, as text', () => {
  test('orvante: after "+" three times the page says "velocity:  0.63c", announced once', async () => {
    await with_program('orvante', async (page) => {
      await until_screen(page, headless_screen('orvante'));
      await page.waitForFunction(() => document.getElementById('screen-text').textContent === 'velocity:  0.60c');
      await record_live_region(page);
      for (let i = 0; i < 3; ++i) {
        await until_waiting(page);
        await page.keyboard.press('+');
      }
      await page.waitForFunction(() => document.getElementById('screen-text').textContent === 'velocity:  0.63c');
      // A key that changes nothing announces nothing again.
      await until_waiting(page);
      await page.keyboard.press('x');
      await page.waitForTimeout(300);
      const announced = await page.evaluate(() => window.twin_announced);
      assert.equal(announced.filter((text) => text === 'velocity:  0.63c').length, 1, JSON.stringify(announced));
      assert.equal(new Set(announced).size, announced.length, JSON.stringify(announced));
      assert.match(await page.locator('#description-orvante').textContent(),
        /At 0\.63c: the voyager turns round at 39 years .* jumps from 15 to 66 light-years/);
      // The velocity line as typed by the program, from its text grid, told politely.
      assert.deepEqual(await page.evaluate(() => document.getElementById('announcement').getAttribute('aria-live')),
        'polite');
    });
  });

  test('orvante at 0.61: the reunion age is twice the turnaround rounded once, not the rounded turnaround twice', async () => {
    // There the program works out the turnaround at 39.62 years and the
    // reunion at 79.24: the page must say 40 and 79, not 40 and 80.
    await with_program('orvante', async (page) => {
      await until_screen(page, headless_screen('orvante'));
      await until_waiting(page);
      await page.keyboard.press('+');
      await page.waitForFunction(() => document.getElementById('screen-text').textContent === 'velocity:  0.61c');
      assert.match(await page.locator('#description-orvante').textContent(),
        /At 0\.61c: the voyager turns round at 40 years of his own time and meets the homebody again at 79;/);
    });
  });

  test('pelumis: after a pass the page holds the header and both ages at 0.60', async () => {
    await with_program('pelumis', async (page) => {
      await until_screen(page, headless_screen('pelumis'));
      await until_waiting(page);
      await page.waitForFunction(() => document.getElementById('screen-text').children.length === 2);
      // Row by row as printed: the voyager's age and the header share row 3.
      const lines = await page.evaluate(() => [...document.querySelectorAll('#screen-text p')].map((p) => p.textContent));
      assert.deepEqual(lines, ['age homebody: 100.0 Ys',
        'age voyager :  80.0 Ys  (velocity:  0.60c    max. distance:  30.0 LYs)']);
      assert.match(await page.locator('#description-pelumis').textContent(),
        /out to 30\.0 light-years .* homebody is 100\.0 years old and the voyager 80\.0/);
    });
  });
});

// What Chromium's accessibility tree gives a screen reader: the text of the
// page's polite live region, and the canvas's name and description.
async function heard(page, session) {
  const { nodes } = await session.send('Accessibility.getFullAXTree');
  const by_id = new Map(nodes.map((node) => [node.nodeId, node]));
  const text_of = (node) => (node.role?.value === 'StaticText' ? node.name?.value ?? ''
    : (node.childIds ?? []).map((id) => by_id.get(id)).filter(Boolean).map(text_of).filter(Boolean).join(' '));
  const live = nodes.filter((node) => (node.properties ?? []).some((property) => property.name === 'live'
    && property.value.value === 'polite') && node.role?.value === 'status');
  const canvas = nodes.find((node) => node.role?.value === 'application');
  return {
    live: live.map(text_of).filter(Boolean),
    canvas: { name: canvas?.name?.value ?? '', description: canvas?.description?.value ?? '' },
  };
}

// Each text the announcement region was given, in order.
async function record_announcements(page) {
  await page.evaluate(() => {
    window.twin_told = [];
    const region = document.getElementById('announcement');
    new MutationObserver(() => {
      const told = region.textContent.trim();
      if (told) window.twin_told.push(told);
    }).observe(region, { childList: true, subtree: true, characterData: true });
  });
}

async function screen_reader_session(page, context) {
  const session = await context.newCDPSession(page);
  await session.send('Accessibility.enable');
  return session;
}

describe('what a screen reader hears, in Chromium\'s accessibility tree', () => {
  test('orvante: each "+" one announcement of the screen\'s line and the figures; the limit said at 0.99; the end said',
    needs('the accessibility tree (CDP)'), async () => {
      await with_program('orvante', async (page, context) => {
        const session = await screen_reader_session(page, context);
        await until_screen(page, headless_screen('orvante'));
        await until_waiting(page);
        let now = await heard(page, session);
        assert.deepEqual(now.live, ['velocity: 0.60c At 0.60c: the voyager turns round at 40 years of his own time and ' +
          'meets the homebody again at 80; as he turns, where the homebody is jumps from 15 to 60 light-years away from him.']);
        assert.match(now.canvas.name, /\+ and - change the velocity, the space bar ends the program/);
        assert.match(now.canvas.description, /^At 0\.60c: /);
        await record_announcements(page);
        await page.keyboard.press('+');
        await page.waitForFunction(() => window.twin_told.length > 0);
        await until_waiting(page);
        await page.waitForTimeout(200);
        now = await heard(page, session);
        assert.equal(await page.evaluate(() => window.twin_told.length), 1);
        assert.equal(now.live.length, 1);
        assert.match(now.live[0], /^velocity: 0\.61c At 0\.61c: .* meets the homebody again at 79; .* from 15 to 62 light-years/);
        assert.match(now.canvas.description, /^At 0\.61c: .* from 15 to 62 light-years/);
        // The screen's own words are English, whatever the page's language.
        assert.equal(await page.evaluate(() => document.querySelector('#announcement p').lang), 'en');
        assert.equal(await page.evaluate(() => document.querySelector('#legend-orvante .screen-words [lang="en"]')
          .textContent), 'velocity');
        for (let step = 0; step < 38; ++step) await page.keyboard.press('+');
        await page.waitForFunction(() => document.getElementById('screen-text').textContent === 'velocity:  0.99c');
        await until_waiting(page);
        await page.keyboard.press('+');
        await page.waitForFunction(() => window.twin_told.at(-1) === '0.99c, the highest');
        await until_waiting(page);
        await page.keyboard.press(' ');
        await page.waitForFunction(() => window.twin_told.at(-1) === 'orvante has ended');
        assert.deepEqual((await heard(page, session)).live, ['orvante has ended']);
      });
    });

  test('pelumis in German: a pass, a key queued during the next, its end, and "noch einmal" at the same velocity',
    needs('the accessibility tree (CDP)'), async () => {
      await with_program('pelumis', async (page, context) => {
        const session = await screen_reader_session(page, context);
        await until_screen(page, headless_screen('pelumis'));
        await until_waiting(page);
        assert.match((await heard(page, session)).live[0],
          /^age homebody: 100\.0 Ys age voyager : 80\.0 Ys \(velocity: 0\.60c max\. distance: 30\.0 LYs\) Bei 0,60c: /);
        await record_announcements(page);
        // "noch einmal": the same pass again, said as such; while it runs nothing stale is left.
        await page.getByRole('button', { name: 'noch einmal', exact: true }).click();
        await until_status(page, /zeichnet/);
        assert.deepEqual((await heard(page, session)).live, []);
        assert.equal(await page.locator('#description-pelumis').textContent(), '');
        await until_waiting(page);
        await page.waitForFunction(() => window.twin_told.length > 0);
        let told = await page.evaluate(() => window.twin_told);
        assert.equal(told.length, 1, JSON.stringify(told));
        assert.match(told[0], /^Derselbe Durchlauf noch einmal\.age homebody: 100\.0 Ys.*Bei 0,60c: /);
        // "+": a pass at 0.70, with the space bar pressed during it, queued and said so.
        await page.keyboard.press('+');
        await until_status(page, /zeichnet/);
        await page.keyboard.press(' ');
        await page.waitForFunction(() => /als Nächstes gelesene Taste: Leertaste$/.test(window.twin_told.at(-1) ?? ''));
        await until_waiting(page);
        await page.waitForFunction(() => /Bei 0,70c: /.test(window.twin_told.at(-1) ?? ''));
        assert.match((await heard(page, session)).canvas.description, /^Bei 0,70c: /);
        // The next key reads the space bar queued: the end.
        await page.keyboard.press('x');
        await page.waitForFunction(() => window.twin_told.at(-1) === 'pelumis ist beendet');
        told = await page.evaluate(() => window.twin_told);
        assert.equal(told.length, 4, JSON.stringify(told));
      }, { viewport: { width: 1000, height: 800 }, locale: 'de-DE' });
    });

  test('every language\'s canvas name gives the keys', needs('the accessibility tree (CDP)'), async () => {
    for (const locale of ['en', 'de', 'fr', 'es', 'it', 'pt-PT', 'pt-BR']) {
      await with_program('orvante', async (page, context) => {
        const session = await screen_reader_session(page, context);
        await until_waiting(page);
        await page.waitForFunction(() => document.documentElement.lang !== 'en' || navigator.language.startsWith('en'));
        assert.match((await heard(page, session)).canvas.name, /\+.*-.*(space|Leertaste|espace|espaciadora|spaziatrice|espaço)/, locale);
      }, { viewport: { width: 1000, height: 800 }, locale });
    }
  });
});

describe('the installed app', () => {
  test('the manifest has an id, PNG icons of 192 and 512 px, maskable ones, and a shortcut to each program', async () => {
    const app = await (await fetch(new URL('manifest.webmanifest', server.url))).json();
    assert.equal(typeof app.id, 'string');
    const sizes = new Set();
    for (const icon of app.icons.filter((entry) => entry.type === 'image/png')) {
      const png = Buffer.from(await (await fetch(new URL(icon.src, server.url))).arrayBuffer());
      assert.equal(png.subarray(1, 4).toString(), 'PNG', icon.src);
      const [width, height] = [png.readUInt32BE(16), png.readUInt32BE(20)];
      assert.equal(`${width}x${height}`, icon.sizes, icon.src);
      sizes.add(`${icon.sizes} ${icon.purpose ?? 'any'}`);
    }
    assert.deepEqual([...sizes].sort(), ['192x192 any', '192x192 maskable', '512x512 any', '512x512 maskable']);
    assert.deepEqual(app.shortcuts.map((shortcut) => shortcut.url), ['./?orvante', './?pelumis']);
  });

  test('the maskable icons are drawn at their own size: all but their edges in the drawing\'s own colours', async () => {
    await with_program('orvante', async (page) => {
      const app = await (await fetch(new URL('manifest.webmanifest', server.url))).json();
      for (const icon of app.icons.filter((entry) => entry.purpose === 'maskable')) {
        const off_colour = await page.evaluate(async (address) => {
          const image = await createImageBitmap(await (await fetch(address)).blob());
          const canvas = new OffscreenCanvas(image.width, image.height);
          canvas.getContext('2d').drawImage(image, 0, 0);
          const rgba = canvas.getContext('2d').getImageData(0, 0, image.width, image.height).data;
          const own = new Set([0x000000, 0xffffff, 0xaa5500, 0x00aa00, 0xff55ff]);
          let off = 0;
          for (let i = 0; i < rgba.length; i += 4) if (!own.has((rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2])) ++off;
          return off / (rgba.length / 4);
        }, new URL(icon.src, server.url).href);
        // Drawn at their size, under 2 % of their pixels are in between, on the circle's and the diagonals'
        // edges; smoothed up from a small picture, 6 % or more.
        assert.ok(off_colour < 0.03, `${icon.src}: ${(100 * off_colour).toFixed(1)} % of its pixels in between colours`);
      }
    });
  });

  test('opened at its start address, the app shows the program last used', async () => {
    await with_program('pelumis', async (page) => {
      await until_status(page, /^pelumis /);
      const app = await (await fetch(new URL('manifest.webmanifest', server.url))).json();
      await page.goto(new URL(app.start_url, server.url).href);
      await until_screen(page, headless_screen('pelumis'));
      assert.equal(new URL(await page.url()).search, '?pelumis');
    });
  });
});

describe('in a learning platform', () => {
  // A platform's side of SCORM 1.2, as a well-kept runtime gives it, recording
  // each call the activity makes. course.html holds the API and frames
  // `launch`; with `popup`, the frame opens the activity in a window of its own.
  const runtime = readFileSync(fileURLToPath(new URL('node_modules/scorm-again/dist/scorm12.min.js', import.meta.url)));
  const course_page = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>course</title>
<script src="scorm12.min.js"></script></head><body>
<script>
  // A platform's API that is broken or hostile, by name, for the page to survive.
  const throws = () => { throw new Error('the platform failed'); };
  const unprintable = () => ({ toString: throws, valueOf: throws });
  const answering = (answers) => Object.fromEntries(['LMSInitialize', 'LMSGetValue', 'LMSSetValue', 'LMSCommit',
    'LMSFinish', 'LMSGetLastError', 'LMSGetErrorString', 'LMSGetDiagnostic'].map((method) => [method, answers[method] ?? (() => 'true')]));
  const hostile = {
    'throws in each call': () => answering(Object.fromEntries(['LMSInitialize', 'LMSGetValue', 'LMSSetValue', 'LMSCommit',
      'LMSFinish'].map((method) => [method, throws]))),
    'answers LMSInitialize with an object whose toString throws': () => answering({ LMSInitialize: unprintable }),
    'answers LMSGetValue with an object whose toString throws': () => answering({ LMSGetValue: unprintable }),
    'throws in LMSSetValue and LMSCommit': () => answering({ LMSGetValue: () => 'not attempted', LMSSetValue: throws, LMSCommit: throws }),
    'throws in LMSFinish': () => answering({ LMSFinish: throws }),
    'is a Proxy that throws at every look': () => new Proxy({}, { get: throws, has: throws, getOwnPropertyDescriptor: throws }),
    'is a Proxy whose every method answers with a Proxy': () => {
      const anything = new Proxy(function anything() {}, { get: () => anything, apply: () => anything });
      return anything;
    },
    'throws when looked at': () => { Object.defineProperty(window, 'API', { get: throws }); },
  };
  const named = new URLSearchParams(location.search).get('hostile');
  if (named) window.API = hostile[named]();
  else window.API = new Scorm12API({ autocommit: false, lmsCommitUrl: false });
  window.platform_calls = [];
  if (!named) {
    for (const method of ['LMSInitialize', 'LMSCommit', 'LMSFinish'])
      window.API.on(method, () => window.platform_calls.push([method]));
    window.API.on('LMSSetValue.cmi.*', (element, value) => window.platform_calls.push(['LMSSetValue', element, value]));
  }
  const parameters = new URLSearchParams(location.search);
  const frame = document.createElement('iframe');
  frame.src = parameters.has('popup') ? 'opener.html?launch=' + encodeURIComponent(parameters.get('launch')) : parameters.get('launch');
  frame.width = 800;
  frame.height = 600;
  document.body.append(frame);
</script></body></html>`;
  const opener_page = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>launcher</title></head><body>
<button onclick="window.open(new URLSearchParams(location.search).get('launch'), 'activity', 'popup')">Open</button>
</body></html>`;

  let folder;
  let platform_server;
  let manifest;
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'twin-scorm-'));
    execFileSync('cmake', ['-E', 'tar', 'xf', join(page_dir, 'twin-paradox-scorm.zip')], { cwd: folder });
    writeFileSync(join(folder, 'course.html'), course_page);
    writeFileSync(join(folder, 'opener.html'), opener_page);
    writeFileSync(join(folder, 'scorm12.min.js'), runtime);
    platform_server = await serve(folder);
  });
  after(async () => {
    await platform_server?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('the SCORM package names files it holds, one item a program', async () => {
    const opened = await new_page(browser);
    try {
      await opened.page.goto(`${platform_server.url}opener.html`);
      manifest = await opened.page.evaluate((xml) => {
        const parsed = new DOMParser().parseFromString(xml, 'application/xml');
        if (parsed.querySelector('parsererror')) return { error: parsed.querySelector('parsererror').textContent };
        const resources = new Map([...parsed.querySelectorAll('resource')].map((resource) => [resource.getAttribute('identifier'), resource]));
        return {
          version: parsed.querySelector('metadata > schemaversion')?.textContent,
          files: [...parsed.querySelectorAll('resource file')].map((file) => file.getAttribute('href')),
          launches: [...parsed.querySelectorAll('organization item')].map((item) =>
            resources.get(item.getAttribute('identifierref')).getAttribute('href') + (item.getAttribute('parameters') ?? '')),
        };
      }, readFileSync(join(folder, 'imsmanifest.xml'), 'utf8'));
    } finally {
      await opened.close();
    }
    assert.equal(manifest.error, undefined);
    assert.equal(manifest.version, '1.2');
    for (const file of manifest.files) assert.ok(statSync(join(folder, file)).isFile(), file);
    assert.ok(manifest.files.includes('orvante.wasm') && manifest.files.includes('index.html'));
    // The page offers the single file for download: in a platform too.
    assert.ok(manifest.files.includes('twin-paradox-offline.html'));
    assert.deepEqual(manifest.launches, ['index.html?orvante', 'index.html?pelumis']);
  });

  // What the platform recorded, the session's time as its form only.
  const recorded = (page) => page.evaluate(() => window.platform_calls.map((call) =>
    (call[1] === 'cmi.core.session_time' && /^\d{2,4}:\d{2}:\d{2}$/.test(call[2]) ? [...call.slice(0, 2), 'HH:MM:SS'] : call)));
  const began = [['LMSInitialize'], ['LMSSetValue', 'cmi.core.lesson_status', 'incomplete'], ['LMSCommit']];
  const left = (exit) => [['LMSSetValue', 'cmi.core.session_time', 'HH:MM:SS'], ['LMSSetValue', 'cmi.core.exit', exit],
    ['LMSCommit'], ['LMSFinish']];

  // Each: how the activity is launched, whether the student runs the program
  // to its end, the calls the platform hears, and the status it keeps.
  const scenarios = [
    ['opened and closed in the course\'s frame', 'index.html?orvante', {}, false,
      [...began, ...left('suspend')], 'incomplete'],
    ['orvante run to its end in the frame', 'index.html?orvante', {}, true,
      [...began, ['LMSSetValue', 'cmi.core.lesson_status', 'completed'], ['LMSCommit'], ...left('')], 'completed'],
    ['pelumis run to its end, launched with a "?" of the platform\'s own', 'index.html??pelumis', {}, true,
      [...began, ['LMSSetValue', 'cmi.core.lesson_status', 'completed'], ['LMSCommit'], ...left('')], 'completed'],
    ['run to its end in a popup opened from the course\'s frame', 'index.html?orvante', { popup: true }, true,
      [...began, ['LMSSetValue', 'cmi.core.lesson_status', 'completed'], ['LMSCommit'], ...left('')], 'completed'],
  ];
  for (const [scenario, launch, { popup = false }, run_to_end, calls, status] of scenarios) {
    test(`${scenario}: the platform hears ${calls.length} calls in order and keeps "${status}"`,
      needs('frames of another origin'), async () => {
      const opened = await new_page(browser);
      try {
        const page = opened.page;
        await page.goto(`${platform_server.url}course.html?launch=${encodeURIComponent(launch)}${popup ? '&popup' : ''}`);
        const program = /pelumis/.test(launch) ? 'pelumis' : 'orvante';
        let activity;
        let close;
        if (popup) {
          const opening = opened.context.waitForEvent('page');
          await page.frameLocator('iframe').getByRole('button', { name: 'Open' }).click();
          activity = await opening;
          await activity.locator('#screen[data-waiting="key"]').waitFor({ timeout: 20000 });
          close = () => activity.close({ runBeforeUnload: true });
        } else {
          activity = page.frameLocator('iframe');
          await activity.locator('#screen[data-waiting="key"]').waitFor({ timeout: 20000 });
          close = () => page.evaluate(() => document.querySelector('iframe').remove());
        }
        // The page's first calls, which may come just after the program shows its first wait.
        await page.waitForFunction((count) => window.platform_calls.length >= count, began.length);
        assert.deepEqual(await recorded(page), began);
        if (run_to_end) {
          await activity.locator('#screen').click();
          await (popup ? activity.keyboard : page.keyboard).press(' ');
          await activity.locator('#status', { hasText: `${program} has ended` }).waitFor();
        }
        await close();
        await page.waitForFunction(() => window.platform_calls.some(([method]) => method === 'LMSFinish'));
        assert.deepEqual(await recorded(page), calls);
        assert.equal(await page.evaluate(() => window.API.cmi.core.lesson_status), status);
        assert.deepEqual(opened.errors, []);
      } finally {
        await opened.close();
      }
    });
  }

  // The course page's hostile APIs, by the names it gives them.
  const hostile_apis = [...course_page.matchAll(/^ {4}'([^']+)': \(\) =>/gm)].map((match) => match[1]);
  test('the course page has its table of hostile APIs', () => assert.equal(hostile_apis.length, 8));
  for (const hostile of hostile_apis) {
    test(`a platform whose API ${hostile}: the program runs, ends and starts again, and the page says nothing of it`, needs('frames within the page'), async () => {
      const opened = await new_page(browser);
      try {
        const page = opened.page;
        await page.goto(`${platform_server.url}course.html?launch=${encodeURIComponent('index.html?orvante')}&hostile=${encodeURIComponent(hostile)}`);
        const activity = page.frameLocator('iframe');
        await activity.locator('#screen[data-waiting="key"]').waitFor({ timeout: 20000 });
        await activity.locator('#screen').click();
        await page.keyboard.press('+');
        await until_screen(page.frames()[1], headless_screen('orvante', ['1000:+']));
        await page.keyboard.press(' ');
        await activity.locator('#status', { hasText: 'orvante has ended' }).waitFor();
        await activity.getByRole('button', { name: 'start again' }).click();
        await until_screen(page.frames()[1], headless_screen('orvante'));
        await activity.locator('#screen[data-waiting="key"]').waitFor();
        assert.equal(await activity.locator('#message').isVisible(), false);
        await page.evaluate(() => document.querySelector('iframe').remove());
        assert.deepEqual(opened.errors, []);
      } finally {
        await opened.close();
      }
    });
  }
});

// The palettes as the programs' own table gives them, by name, as the page's
// build wrote it out for the page.
function palette_table() {
  const table = JSON.parse(readFileSync(join(first_pictures_folder(), 'palettes.json'), 'utf8'));
  return Object.fromEntries(table.map(({ name, colours }) => [name, colours]));
}

// The screen read back as colour numbers of `colours`, 255 for any other colour.
async function canvas_colours(page, colours) {
  return Buffer.from(await page.evaluate(async (table) => [...(await window.twin_screen(table)) ?? []], colours));
}

// The colours each program's legend tells apart, from the page itself.
async function legend_colours(page) {
  return page.evaluate(() => [...new Set([...document.querySelectorAll(
    `#legend-${document.documentElement.dataset.program} .swatch`)].map((swatch) => Number(swatch.dataset.colour)))]);
}

describe('palettes', () => {
  const table = palette_table();
  const deficiencies = ['protanopia', 'deuteranopia', 'tritanopia'];

  for (const program of ['orvante', 'pelumis']) {
    test(`${program}: every palette shows the standard screen's colour numbers, and the colour-safe one keeps the legend's colours apart`,
      async (t) => {
        await with_program(program, async (page) => {
          const expected = Buffer.from(headless_screen(program), 'base64');
          await until_screen(page, expected.toString('base64'));
          const told_apart = await legend_colours(page);
          for (const name of ['colour-safe', 'light', 'light-colour-safe', 'standard']) {
            await page.selectOption('#palette', name);
            let shown;
            for (let tries = 0; tries < 50; ++tries) {
              shown = await canvas_colours(page, table[name]);
              if (shown.equals(expected)) break;
              await page.waitForTimeout(50);
            }
            assert.ok(shown.equals(expected), `${name}: the canvas is not the screen in that palette`);
            // The swatches show the palette's own colours, named in words.
            const swatch = await page.evaluate(() => getComputedStyle(document.querySelector(
              `#legend-${document.documentElement.dataset.program} .swatch[data-colour="6"]`)).backgroundColor);
            const brown = table[name][6];
            assert.equal(swatch, `rgb(${brown >> 16}, ${(brown >> 8) & 255}, ${brown & 255})`);
          }
          const safe = table['colour-safe'];
          let smallest = Infinity;
          for (const a of told_apart) {
            assert.ok(contrast(safe[a], safe[0]) >= 3, `colour ${a} against the background`);
            for (const b of told_apart) {
              if (a >= b) continue;
              for (const vision of ['normal', ...deficiencies]) {
                const difference = delta_e(safe[a], safe[b], vision);
                smallest = Math.min(smallest, difference);
                assert.ok(difference >= 20, `colours ${a} and ${b} under ${vision}: ΔE ${difference.toFixed(1)}`);
              }
            }
          }
          t.diagnostic(`${program}: smallest ΔE among the legend's colours in colour-safe: ${smallest.toFixed(1)}`);
          // The light palette: every colour readable on its white background.
          for (const a of told_apart) assert.ok(contrast(table.light[a], table.light[0]) >= 4.5, `light colour ${a}`);
        });
      });
  }

  test('light-colour-safe: on white, every pair of the legends\' colours at least 20 apart in every vision, each 3:1 on white',
    async (t) => {
      const safe = table['light-colour-safe'];
      // The colours each legend tells apart, as the page's legends list them.
      const told_apart = { orvante: [15, 6, 2, 13, 8, 5, 12, 9], pelumis: [15, 6, 8, 7] };
      await with_program('pelumis', async (page) => {
        for (const program of ['orvante', 'pelumis']) {
          await page.goto(`${server.url}?${program}`);
          assert.deepEqual((await legend_colours(page)).sort((a, b) => a - b),
            [...told_apart[program]].sort((a, b) => a - b));
        }
      });
      assert.equal(safe[0], 0xffffff);
      const rows = [];
      const hex = (rgb) => `#${rgb.toString(16).padStart(6, '0')}`;
      for (const program of ['orvante', 'pelumis']) {
        const colours = told_apart[program];
        for (const a of colours) assert.ok(contrast(safe[a], 0xffffff) >= 3, `colour ${a}: ${contrast(safe[a], 0xffffff)}`);
        for (const [at, a] of colours.entries()) {
          for (const b of colours.slice(at + 1)) {
            const differences = ['normal', ...deficiencies].map((vision) => delta_e(safe[a], safe[b], vision));
            for (const [vision, difference] of differences.entries())
              assert.ok(difference >= 20, `${program}: colours ${a} and ${b}, vision ${vision}: ΔE ${difference.toFixed(1)}`);
            rows.push(`${program} ${a} ${hex(safe[a])} / ${b} ${hex(safe[b])}: ` +
              differences.map((difference) => difference.toFixed(1)).join(' '));
          }
        }
      }
      t.diagnostic('ΔE00 under normal vision, protanopia, deuteranopia, tritanopia:');
      for (const row of rows) t.diagnostic(row);
    });

  test('with a light palette the page around the picture is light, and every swatch at least 3:1 against it', async () => {
    await with_program('orvante', async (page) => {
      await until_screen(page, headless_screen('orvante'));
      for (const name of ['light', 'light-colour-safe', 'standard', 'colour-safe']) {
        await page.selectOption('#palette', name);
        const { page_colour, swatches } = await page.evaluate(() => {
          const rgb = (css) => css.match(/\d+/g).slice(0, 3).reduce((value, part) => value * 256 + Number(part), 0);
          return {
            page_colour: rgb(getComputedStyle(document.documentElement).backgroundColor),
            swatches: [...document.querySelectorAll('#legend-orvante .swatch')]
              .map((swatch) => rgb(getComputedStyle(swatch).backgroundColor)),
          };
        });
        const light_page = contrast(page_colour, 0) > contrast(page_colour, 0xffffff);
        assert.equal(light_page, name.startsWith('light'), `${name}: page ${page_colour.toString(16)}`);
        for (const swatch of swatches) {
          if (!name.startsWith('light')) continue;
          assert.ok(contrast(swatch, page_colour) >= 3, `${name}: swatch ${swatch.toString(16)} on ${page_colour.toString(16)}`);
        }
      }
    });
  });

  // As drawn: the screenshot of each select's text half (its arrow left out),
  // the colour most of it has against the one farthest from it in contrast.
  test('the choices of colours and language are drawn readable: their text against their box at least 4.5:1', async (t) => {
    await with_program('orvante', async (page) => {
      await until_screen(page, headless_screen('orvante'));
      const shot = await page.screenshot();
      for (const id of ['palette', 'language']) {
        const drawn = await page.evaluate(async ({ png, id }) => {
          const ratio = window.devicePixelRatio;
          const box = document.getElementById(id).getBoundingClientRect();
          const [x, y] = [Math.round((box.left + 4) * ratio), Math.round((box.top + 4) * ratio)];
          const [width, height] = [Math.round((box.width * 0.6 - 4) * ratio), Math.round((box.height - 8) * ratio)];
          const image = await createImageBitmap(new Blob([Uint8Array.from(atob(png), (c) => c.charCodeAt(0))]));
          const canvas = new OffscreenCanvas(width, height);
          const context = canvas.getContext('2d');
          context.drawImage(image, x, y, width, height, 0, 0, width, height);
          const rgba = context.getImageData(0, 0, width, height).data;
          const counts = new Map();
          for (let i = 0; i < rgba.length; i += 4) {
            const rgb = (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2];
            counts.set(rgb, (counts.get(rgb) ?? 0) + 1);
          }
          return [...counts];
        }, { png: shot.toString('base64'), id });
        const [box_colour] = drawn.reduce((most, entry) => (entry[1] > most[1] ? entry : most));
        const text_contrast = Math.max(...drawn.map(([rgb]) => contrast(rgb, box_colour)));
        t.diagnostic(`#${id}: box #${box_colour.toString(16).padStart(6, '0')}, text contrast ${text_contrast.toFixed(1)}:1`);
        assert.ok(text_contrast >= 4.5, `#${id}: ${text_contrast.toFixed(2)}:1`);
      }
    });
  });

  test('the choice is remembered across a reload', async () => {
    await with_program('orvante', async (page) => {
      await until_screen(page, headless_screen('orvante'));
      await page.selectOption('#palette', 'colour-safe');
      await page.reload();
      await page.locator('#screen[data-waiting="key"]').waitFor();
      assert.equal(await page.locator('#palette').inputValue(), 'colour-safe');
      assert.equal(await page.locator('#legend-orvante .colour-name[data-colour="2"]').first().textContent(), 'violet');
      const shown = await canvas_colours(page, palette_table()['colour-safe']);
      assert.ok(shown.equals(Buffer.from(headless_screen('orvante'), 'base64')));
    });
  });
});

describe('touch in pelumis', () => {
  const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  test('a tap on "+ faster" during a pass changes nothing; the taps after it set the next pass', device_needs(phone), async () => {
    await with_program('pelumis', async (page) => {
      await until_screen(page, headless_screen('pelumis'));
      await until_waiting(page);
      const plus = page.getByRole('button', { name: '+ faster', exact: true });
      // "again" starts a pass at 0.60; a tap on "+" during it is refused, not queued.
      await page.getByRole('button', { name: 'again', exact: true }).tap();
      await until_status(page, /^pelumis is drawing$/);
      assert.equal(await plus.getAttribute('aria-disabled'), 'true');
      await plus.dispatchEvent('click');
      await until_status(page, /^pelumis is drawing$/);
      assert.doesNotMatch(await status_text(page), /next key/);
      await until_waiting(page);
      await until_screen(page, headless_screen('pelumis'));
      // After the pass one tap of "+" is one step: the next pass is at 0.70.
      await plus.tap();
      await until_waiting(page);
      await until_screen(page, headless_screen('pelumis', ['10000:+']));
    }, phone);
  });
});

describe('saving the picture', () => {
  test('the saved PNG has the pixels twin-export writes for the same program, velocity and palette', needs('downloads'),
    async () => {
    await with_program('orvante', async (page) => {
      await until_screen(page, headless_screen('orvante'));
      for (let i = 0; i < 3; ++i) {
        await until_waiting(page);
        await page.keyboard.press('+');
      }
      await until_screen(page, headless_screen('orvante', ['1000:+', '2000:+', '3000:+']));
      await page.selectOption('#palette', 'colour-safe');
      await page.waitForTimeout(100);
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
      assert.equal(download.suggestedFilename(), 'orvante-0.63-colour-safe.png');
      const saved = readFileSync(await download.path());
      const folder = mkdtempSync(join(tmpdir(), 'twin-save-'));
      try {
        const exported = join(folder, 'turnaround.png');
        execFileSync(process.env.TWIN_EXPORT,
          ['orvante', '--velocity', '0.63', '--palette', 'colour-safe', '-o', exported, '--quiet']);
        // Both decoded by the browser, pixel for pixel.
        const compared = await page.evaluate(async (pngs) => {
          const decoded = await Promise.all(pngs.map(async (base64) => {
            const image = await createImageBitmap(new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))]));
            const canvas = new OffscreenCanvas(image.width, image.height);
            const context = canvas.getContext('2d');
            context.drawImage(image, 0, 0);
            return { width: image.width, height: image.height, data: context.getImageData(0, 0, image.width, image.height).data };
          }));
          let differing = 0;
          for (let i = 0; i < decoded[0].data.length; ++i) if (decoded[0].data[i] !== decoded[1].data[i]) ++differing;
          return { sizes: decoded.map((image) => `${image.width} x ${image.height}`), differing };
        }, [saved.toString('base64'), readFileSync(exported).toString('base64')]);
        assert.deepEqual(compared, { sizes: ['640 x 480', '640 x 480'], differing: 0 });
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
    });
  });
});

// The viewports of a classroom, and the canvas on each, for the closing note.
const viewports = [
  { label: '360 x 640', viewport: { width: 360, height: 640 }, isMobile: true, hasTouch: true },
  { label: '390 x 844 at DPR 3', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  { label: '844 x 390 at DPR 3', viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  { label: '1000 x 700', viewport: { width: 1000, height: 700 } },
  { label: '1024 x 768', viewport: { width: 1024, height: 768 } },
  { label: '1366 x 768 at 100 %', viewport: { width: 1366, height: 768 } },
  { label: '1366 x 768 at 200 %', viewport: { width: 683, height: 384 }, deviceScaleFactor: 2 },
  { label: '1366 x 768 at 400 %', viewport: { width: 341, height: 192 }, deviceScaleFactor: 4 },
  { label: '1920 x 1080', viewport: { width: 1920, height: 1080 } },
];

// What the canvas shows on the display, as device pixels, from a screenshot
// cut to the canvas, beside the headless screen averaged to that size: for
// each text row of the screen with text in it, how alike the two are
// (correlation of the grey levels, 1 when alike).
async function text_rows_read_back(page, expected) {
  // The viewport's screenshot, cut to the canvas's device pixels: some
  // drivers' screenshots of an element lose rows at a fractional offset.
  const box = await page.evaluate(() => {
    const rect = document.getElementById('screen').getBoundingClientRect();
    const ratio = window.devicePixelRatio;
    return { x: Math.round(rect.left * ratio), y: Math.round(rect.top * ratio), width: Math.round(rect.width * ratio),
      height: Math.round(rect.height * ratio) };
  });
  const shot = await page.screenshot();
  return page.evaluate(async ({ png, screen, rgb, box }) => {
    const image = await createImageBitmap(new Blob([Uint8Array.from(atob(png), (c) => c.charCodeAt(0))]));
    const { width, height } = box;
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    context.drawImage(image, box.x, box.y, width, height, 0, 0, width, height);
    const shown = context.getImageData(0, 0, width, height).data;
    const colours = Uint8Array.from(atob(screen), (c) => c.charCodeAt(0));
    const grey = (value) => (((value >> 16) & 255) + ((value >> 8) & 255) + (value & 255)) / 3;
    const rows = [];
    for (let text_row = 0; text_row < 30; ++text_row) {
      const wants = [];
      const gots = [];
      const top = Math.floor(text_row * 16 * height / 480);
      const bottom = Math.floor((text_row + 1) * 16 * height / 480);
      for (let y = top; y < bottom; ++y) {
        for (let x = 0; x < width; ++x) {
          // The box of screen pixels this device pixel covers, averaged.
          const x0 = x * 640 / width, x1 = (x + 1) * 640 / width, y0 = y * 480 / height, y1 = (y + 1) * 480 / height;
          let sum = 0;
          let area = 0;
          for (let sy = Math.floor(y0); sy < Math.ceil(y1); ++sy) {
            for (let sx = Math.floor(x0); sx < Math.ceil(x1); ++sx) {
              const cover = (Math.min(sx + 1, x1) - Math.max(sx, x0)) * (Math.min(sy + 1, y1) - Math.max(sy, y0));
              sum += cover * grey(rgb[colours[sy * 640 + sx]]);
              area += cover;
            }
          }
          const i = 4 * (y * width + x);
          wants.push(sum / area);
          gots.push((shown[i] + shown[i + 1] + shown[i + 2]) / 3);
        }
      }
      const mean = (list) => list.reduce((a, b) => a + b, 0) / list.length;
      const [mw, mg] = [mean(wants), mean(gots)];
      if (mw === 0) continue;
      let cross = 0, ww = 0, gg = 0;
      for (let i = 0; i < wants.length; ++i) {
        cross += (wants[i] - mw) * (gots[i] - mg);
        ww += (wants[i] - mw) ** 2;
        gg += (gots[i] - mg) ** 2;
      }
      rows.push({ text_row: text_row + 1, alike: cross / Math.sqrt(ww * gg || 1) });
    }
    return { width, height, rows };
  }, { png: shot.toString('base64'), screen: expected, rgb: palette, box });
}

const languages = ['en', 'de', 'fr', 'es', 'it', 'pt-PT', 'pt-BR'];

// Where the canvas, its keys and the status line end, and whether anything of
// the page reaches past the window's sides.
async function page_layout_of(page) {
  return page.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect();
    const width = document.documentElement.clientWidth;
    const outside = [...document.querySelectorAll('header *, #keypad *, #stage > *, aside *')]
      .filter((element) => element.getClientRects().length > 0 && !element.closest('.visually-hidden'))
      .filter((element) => {
        const { left, right } = element.getBoundingClientRect();
        return left < -0.5 || right > width + 0.5;
      }).map((element) => element.id || element.dataset.text || element.tagName);
    return {
      lowest: Math.max(box('screen').bottom, box('keypad').bottom, box('status').bottom),
      height: window.innerHeight, overflow: document.documentElement.scrollWidth - width, outside,
      language: document.documentElement.lang,
    };
  });
}

async function until_shifts_counted(page) {
  await page.addInitScript(() => {
    window.twin_shifts = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.twin_shifts += entry.value;
    }).observe({ type: 'layout-shift', buffered: true });
  });
}

// WCAG 1.4.12's text spacing, as a student's style sheet sets it.
const text_spacing = `* { line-height: 1.5 !important; letter-spacing: 0.12em !important;
  word-spacing: 0.16em !important; } p { margin-bottom: 2em !important; }`;

// The header's rows depend on the fonts and text layout of the engine's own build.
const playwrights_header = 'Playwright\'s own headless Chromium lays the header out on other rows';

describe('layout that settles once', () => {
  let start_screen;
  before(() => { start_screen = headless_screen('orvante'); });
  const viewports = [
    { label: '1280 x 800', viewport: { width: 1280, height: 800 } },
    { label: '390 x 844 phone', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  ];
  for (const device of viewports) {
    test(`${device.label}: in every language nothing shifts, and the canvas, its keys and the status line are in view`,
      chromium_is_playwrights && !device.isMobile ? { skip: playwrights_header } : device_needs({ ...device, locale: languages[0] }),
      async (t) => {
        for (const locale of languages) {
          const opened = await new_page(browser, { ...device, locale });
          try {
            await until_shifts_counted(opened.page);
            await opened.page.goto(`${server.url}?orvante`);
            await until_screen(opened.page, start_screen);
            await until_waiting(opened.page);
            await opened.page.waitForFunction((code) => document.documentElement.lang === code
              && !('translating' in document.documentElement.dataset), locale === 'pt-PT' ? 'pt' : locale);
            const layout = await page_layout_of(opened.page);
            const shifts = await opened.page.evaluate(() => window.twin_shifts);
            t.diagnostic(`${device.label} ${locale}: layout shift ${shifts}, lowest ${layout.lowest.toFixed(0)} of ${layout.height}`);
            assert.equal(shifts, 0, locale);
            assert.ok(layout.lowest <= layout.height, `${locale}: ${JSON.stringify(layout)}`);
            assert.equal(layout.overflow, 0, `${locale}: ${JSON.stringify(layout)}`);
            assert.deepEqual(opened.errors, []);
          } finally {
            await opened.close();
          }
        }
      });
  }

  test('320 px wide, with and without WCAG 1.4.12 text spacing, in every language: nothing past the sides', async () => {
    for (const spacing of [false, true]) {
      for (const locale of languages) {
        const opened = await new_page(browser, { viewport: { width: 320, height: 640 }, isMobile: true, hasTouch: true, locale });
        try {
          // pelumis: the longer legend and the taller screen text.
          await opened.page.goto(`${server.url}?pelumis`);
          await opened.page.waitForFunction(() => !('translating' in document.documentElement.dataset)
            && document.getElementById('status').textContent !== '');
          // As a reader's own style sheet, which the page's policy leaves alone.
          if (spacing) {
            await opened.page.evaluate((rules) => {
              const sheet = new CSSStyleSheet();
              sheet.replaceSync(rules);
              document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
            }, text_spacing);
          }
          await opened.page.waitForTimeout(100);
          const layout = await page_layout_of(opened.page);
          assert.equal(layout.overflow, 0, `${locale}${spacing ? ', text spacing' : ''}: ${JSON.stringify(layout)}`);
          assert.deepEqual(layout.outside, [], `${locale}${spacing ? ', text spacing' : ''}`);
        } finally {
          await opened.close();
        }
      }
    }
  });

  test('at each of Chromium\'s zoom steps the canvas has at least the device pixels it has at 100 %',
    chromium_is_playwrights ? { skip: playwrights_header } : {}, async (t) => {
    for (const [width, height] of [[1280, 800], [1366, 768], [1920, 1080]]) {
      let at_full_size = 0;
      const sizes = [];
      for (const zoom of [1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4]) {
        const device = { viewport: { width: Math.floor(width / zoom), height: Math.floor(height / zoom) }, deviceScaleFactor: zoom };
        const lacking = device_needs(device).skip;
        if (lacking) {
          t.diagnostic(`${width} x ${height} at ${Math.round(zoom * 100)} % not tried: ${lacking}`);
          continue;
        }
        await with_program('orvante', async (page) => {
          await until_screen(page, start_screen);
          const layout = await canvas_layout(page);
          check_scale(layout);
          if (zoom === 1) at_full_size = layout.device_width;
          sizes.push(`${Math.round(zoom * 100)} % ${layout.device_width}`);
          assert.ok(layout.device_width >= at_full_size, `${width} x ${height} at ${Math.round(zoom * 100)} %: ${layout.device_width} ` +
            `device pixels wide, ${at_full_size} at 100 %`);
        }, device);
      }
      t.diagnostic(`${width} x ${height}: ${sizes.join(', ')}`);
    }
  });

  test('another site\'s frame at 800 x 600, 800 x 640, 640 x 480 and 320 px: the whole canvas, its keys and the status line inside it',
    needs('frames of another origin'), async () => {
      for (const [width, height] of [[800, 600], [800, 640], [640, 480], [320, 600]]) {
        const opened = await new_page(browser, { viewport: { width: 1000, height: 900 } });
        try {
          const page = opened.page;
          const framed = server.url.replace('127.0.0.1', 'localhost');
          await page.setContent(`<iframe src="${framed}?orvante" width="${width}" height="${height}" style="border: 0"
            allow="fullscreen" title="orvante"></iframe>`);
          const frame = page.frameLocator('iframe');
          await frame.locator('#screen[data-waiting="key"]').waitFor({ timeout: 20000 });
          const frame_box = await page.locator('iframe').boundingBox();
          for (const part of ['#screen', '#keypad', '#status']) {
            const box = await frame.locator(part).boundingBox();
            assert.ok(box.x >= frame_box.x - 0.5 && box.y >= frame_box.y - 0.5
              && box.x + box.width <= frame_box.x + frame_box.width + 0.5
              && box.y + box.height <= frame_box.y + frame_box.height + 0.5,
            `${width} x ${height}: ${part} ${JSON.stringify(box)} not inside the frame ${JSON.stringify(frame_box)}`);
          }
          if (width !== 800 || height !== 600) continue;
          // Full screen from the frame's button: the keys typed go to the program.
          await frame.getByRole('button', { name: 'full screen' }).click();
          await frame.locator('#play:fullscreen').waitFor({ timeout: 5000 });
          await page.keyboard.press('+');
          await frame.locator('#screen-text').filter({ hasText: 'velocity:  0.61c' }).waitFor({ timeout: 5000 });
        } finally {
          await opened.close();
        }
      }
    });
});

describe('size and sharpness', () => {
  test('the canvas on each viewport; at 200 % zoom at least as large as at 100 %; 1 x where 640 x 480 fits', async (t) => {
    const sizes = {};
    for (const device of viewports) {
      const lacking = device_needs(device).skip;
      if (lacking) {
        t.diagnostic(`${device.label}: skipped, ${lacking}`);
        continue;
      }
      await with_program('orvante', async (page) => {
        await until_screen(page, headless_screen('orvante'));
        const layout = await canvas_layout(page);
        assert.ok(layout.left >= 0 && layout.right <= layout.room_width + 0.5, JSON.stringify(layout));
        sizes[device.label] = layout;
        t.diagnostic(`${device.label}: canvas ${layout.device_width} x ${layout.device_height} device px, ` +
          `${layout.scale.toFixed(2)} device px per screen pixel` +
          (await page.evaluate(() => document.getElementById('play').classList.contains('keys-beside')) ? ', keys beside' : ''));
      }, device);
    }
    // Beside the legend, with the page's scrollbar, 1000 x 700 still has room for every screen pixel at 1 x.
    assert.equal(sizes['1000 x 700'].scale, 1, JSON.stringify(sizes['1000 x 700']));
    for (const zoomed of ['1366 x 768 at 200 %', '1366 x 768 at 400 %'])
      if (sizes[zoomed]) assert.ok(sizes[zoomed].device_width >= sizes['1366 x 768 at 100 %'].device_width, zoomed);
  });

  test('the page chooses the scale the window\'s rule chooses, over a sweep of fits and at its edges', async () => {
    const fits = [];
    for (let fit = 0.25; fit < 12; fit += 0.0005) fits.push(fit);
    // Either side of where each whole scale gives way.
    for (let whole = 1; whole < 12; ++whole)
      for (const edge of [whole, whole / Math.sqrt(0.75), whole + 1])
        fits.push(edge * (1 - 2 ** -50), edge, edge * (1 + 2 ** -50));
    const window_rule = execFileSync(process.env.TWIN_SCREEN_DUMP, ['--chosen-scales', ...fits.map(String)], { encoding: 'utf8' })
      .trim().split('\n').map(Number);
    await with_program('orvante', async (page) => {
      const page_rule = await page.evaluate((given) => given.map(page_layout.scale_for_fit), fits);
      const differing = fits.filter((fit, at) => page_rule[at] !== window_rule[at]);
      assert.deepEqual(differing, []);
      assert.equal(window_rule.length, fits.length);
    });
  });

  for (const device of [viewports[3], viewports[0]]) {
    test(`${device.label}: every text row of the screen reads back from the canvas`, device_needs(device), async (t) => {
      await with_program('pelumis', async (page) => {
        const expected = headless_screen('pelumis');
        await until_screen(page, expected);
        // Drawn in a worker, the canvas's frame reaches the display after the
        // worker has told the page; waiting for the key it follows that frame.
        await until_waiting(page);
        const { width, height, rows } = await text_rows_read_back(page, expected);
        t.diagnostic(`${device.label}: ${width} x ${height} device px; ` +
          rows.map((row) => `row ${row.text_row} ${row.alike.toFixed(2)}`).join(', '));
        assert.ok(rows.length >= 2);
        for (const row of rows) assert.ok(row.alike > 0.88, `text row ${row.text_row}: correlation ${row.alike.toFixed(2)}`);
      }, device);
    });
  }
});

const axe_source = readFileSync(fileURLToPath(new URL('node_modules/axe-core/axe.min.js', import.meta.url)), 'utf8');

describe('automated audits', () => {
  const audited = [
    { label: 'phone', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    { label: 'laptop', viewport: { width: 1366, height: 768 } },
  ];
  for (const program of ['orvante', 'pelumis']) {
    for (const device of audited) {
      test(`${program} on a ${device.label}: axe-core finds nothing, best practices included, and nothing shifts`,
        { ...device_needs(device), ...needs('a script added to the page') }, async (t) => {
        await with_program(program, async (page) => {
          await page.evaluate(() => {
            window.twin_shifts = 0;
            new PerformanceObserver((list) => {
              for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.twin_shifts += entry.value;
            }).observe({ type: 'layout-shift', buffered: true });
          });
          await until_screen(page, headless_screen(program));
          await until_waiting(page);
          // Run as the tests' own script: the page's policy admits only the page's scripts.
          await page.evaluate(axe_source);
          const violations = await page.evaluate(async () => (await window.axe.run(document, {
            runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'] },
          })).violations.map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target).join(' ')}`));
          assert.deepEqual(violations, []);
          if (has('layout shift entries')) assert.equal(await page.evaluate(() => window.twin_shifts), 0);
          else t.diagnostic('layout shifts not checked: the engine reports no layout shift entries');
        }, device);
      });
    }
  }
});

describe('the single file, for a USB stick', () => {
  test('opened from disk on its own, it runs both programs with keys, palettes, a second language and saving, and asks for nothing outside itself',
    needs('downloads'), async () => {
    const folder = mkdtempSync(join(tmpdir(), 'twin-stick-'));
    cpSync(join(page_dir, 'twin-paradox-offline.html'), join(folder, 'twin-paradox-offline.html'));
    const address = pathToFileURL(join(folder, 'twin-paradox-offline.html')).href;
    const opened = await new_page(browser);
    const outside = [];
    opened.context.on('request', (request) => {
      const url = request.url();
      if (!url.startsWith(address) && !/^(data|blob):/.test(url)) outside.push(url);
    });
    try {
      const page = opened.page;
      await page.goto(`${address}?orvante`);
      await until_screen(page, headless_screen('orvante'));
      await until_waiting(page);
      await page.keyboard.press('+');
      await until_screen(page, headless_screen('orvante', ['1000:+']));
      await page.selectOption('#palette', 'colour-safe');
      await page.waitForFunction(async () => (await window.twin_screen())?.includes(255));
      assert.deepEqual(await canvas_colours(page, palette_table()['colour-safe']),
        Buffer.from(headless_screen('orvante', ['1000:+']), 'base64'));
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
      assert.equal(download.suggestedFilename(), 'orvante-0.61-colour-safe.png');
      await page.selectOption('#language', 'de');
      await until_status(page, /^orvante wartet auf eine Taste$/);
      assert.equal(await page.locator('#offline-copy').isVisible(), false);
      assert.equal(await page.locator('#offline-note').isVisible(), false);
      await page.getByRole('link', { name: /pelumis/ }).first().click();
      await page.waitForURL(/\?pelumis$/);
      await page.selectOption('#palette', 'standard');
      await until_screen(page, headless_screen('pelumis'));
      await until_status(page, /^pelumis /);
      assert.deepEqual(outside, []);
      assert.deepEqual(opened.errors, []);
    } finally {
      await opened.close();
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test('the served page offers it for download, and it is the page of the same version', needs('downloads'), async () => {
    await with_program('orvante', async (page) => {
      const offer = page.getByRole('link', { name: 'download for offline use' });
      assert.equal(await offer.getAttribute('download'), '');
      const [download] = await Promise.all([page.waitForEvent('download'), offer.click()]);
      assert.equal(download.suggestedFilename(), 'twin-paradox-offline.html');
      const version = (html) => /name="twin-page-version" content="([0-9a-f]+)"/.exec(html)?.[1];
      assert.equal(version(readFileSync(await download.path(), 'utf8')), version(readFileSync(join(page_dir, 'index.html'), 'utf8')));
    });
  });
});

describe('over plain HTTP from a school\'s server', () => {
  // A host name other than localhost, through the tests' server as the proxy:
  // the browser treats the page as sent over plain HTTP.
  const school = (locale = 'en-GB') => ({ viewport: { width: 1000, height: 800 }, locale, proxy: { server: server.url } });

  test('both programs run as over HTTPS, and the page says once, in the student\'s language, that offline use needs the single file',
    needs('a proxy for a context', 'the browser\'s languages'), async () => {
    const opened = await new_page(browser, school('de-DE'));
    try {
      const page = opened.page;
      await page.goto('http://school.example/?orvante');
      assert.equal(await page.evaluate(() => window.isSecureContext), false);
      await until_screen(page, headless_screen('orvante'));
      await until_waiting(page);
      await page.keyboard.press('+');
      await until_screen(page, headless_screen('orvante', ['1000:+']));
      const note = page.locator('#offline-note');
      await note.waitFor();
      assert.match(await note.textContent(), /nur für Seiten, die über HTTPS kommen.*twin-paradox-offline\.html/s);
      assert.equal(await note.getByRole('link', { name: 'twin-paradox-offline.html' }).getAttribute('download'), 'twin-paradox-offline.html');
      await page.keyboard.press(' ');
      await until_status(page, /beendet/);
      await page.getByRole('button', { name: 'Neu starten' }).click();
      await until_screen(page, headless_screen('orvante'));
      assert.equal(await page.locator('#offline-note').count(), 1);
      await page.goto('http://school.example/?pelumis');
      await until_screen(page, headless_screen('pelumis'));
      assert.deepEqual(opened.errors, []);
    } finally {
      await opened.close();
    }
  });
});

describe('under a Content-Security-Policy', () => {
  // Every refusal a policy reports, from before the page's first script.
  async function policy_page(device) {
    const opened = await new_page(browser, device);
    await opened.page.addInitScript(() => {
      window.twin_refused = [];
      document.addEventListener('securitypolicyviolation',
        (event) => window.twin_refused.push(`${event.effectiveDirective} ${event.blockedURI}`));
    });
    return opened;
  }

  test('the page\'s own policy admits no inline code but its own, and both programs run under it, in a worker, refused nothing', async () => {
    const opened = await policy_page();
    try {
      const page = opened.page;
      await page.goto(`${server.url}?orvante`);
      const policy = await page.locator('meta[http-equiv="Content-Security-Policy"]').getAttribute('content');
      assert.match(policy, /^default-src 'none'; script-src ('sha256-[A-Za-z0-9+/]+=*' )+'wasm-unsafe-eval' blob:; style-src 'sha256-/);
      assert.doesNotMatch(policy, /'unsafe-inline'|'unsafe-eval'|\*/);
      await until_screen(page, headless_screen('orvante'));
      await until_waiting(page);
      await page.keyboard.press('+');
      await until_screen(page, headless_screen('orvante', ['1000:+']));
      if (has('evaluation in a worker')) assert.ok(page.workers().length > 0);
      await page.goto(`${server.url}?pelumis`);
      await until_screen(page, headless_screen('pelumis'));
      assert.deepEqual(await page.evaluate(() => window.twin_refused), []);
      assert.deepEqual(opened.errors, []);
    } finally {
      await opened.close();
    }
  });

  // Each: a server's policy that keeps the page from working, and what the page then says.
  const blocking = [
    ['default-src \'self\', which refuses every inline script', "default-src 'self'", async (page) => {
      const said = page.locator('#scripts-blocked');
      await said.waitFor();
      assert.match(await said.textContent(), /Content-Security-Policy.*docs\/serving\.md/);
    }],
    ['inline code allowed, but no WebAssembly', "default-src 'self'; script-src 'self' 'unsafe-inline' blob:; style-src 'self' 'unsafe-inline'; worker-src 'self' blob:",
      async (page) => {
        const said = page.getByRole('alert');
        await said.waitFor();
        assert.match(await said.textContent(), /security policy \(Content-Security-Policy\) that does not let orvante run: it refuses script-src wasm-eval/);
        assert.doesNotMatch(await said.textContent(), /network/);
        assert.equal(await said.getByRole('button').count(), 0);
        await until_status(page, /^orvante could not be loaded$/);
        assert.equal(await page.locator('#scripts-blocked').isVisible(), false);
      }, needs('WebAssembly refused by a policy')],
  ];
  for (const [label, policy, check, needed = {}] of blocking) {
    test(`a server's policy of ${label}: the page names the policy`, needed, async () => {
      const strict = await serve(page_dir);
      strict.set_headers({ 'Content-Security-Policy': policy });
      const opened = await policy_page();
      try {
        await opened.page.goto(`${strict.url}?orvante`);
        await check(opened.page);
      } finally {
        await opened.close();
        await strict.close();
      }
    });
  }
});
