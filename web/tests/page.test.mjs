// Both programs on the web page, in Chromium: the canvas must show the very
// screens the headless backend draws, and keys must act as on the desktop.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  headless_screen, launch, open_program, page_dir, serve, until_screen, until_screen_differs, until_waiting,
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

// Playwright's page, the page's errors, and a closer.
async function with_program(program, body, viewport) {
  const opened = await open_program(browser, server, program, viewport);
  try {
    await body(opened.page);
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
      for (const key of ['ArrowDown', 'ArrowRight', 'PageDown', 'End', 'Tab', 'Shift', 'Enter'])
        await page.keyboard.press(key);
      assert.equal(await page.evaluate(() => window.scrollY), 0);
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
