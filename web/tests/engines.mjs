// The browsers the page's tests run in, behind one small driver each:
// Chromium through Playwright, Firefox ESR through WebDriver BiDi
// (puppeteer-core) and WebKitGTK's MiniBrowser through its classic WebDriver
// (selenium-webdriver), under an X server of its own. A driver gives only
// navigate, evaluate, keys, a click or tap at a point, a screenshot of the
// viewport and scripts run as each document starts; the tab around it
// (tab.evaluate, tab.waitForFunction, tab.locator, tab.getByRole, ...) is
// built on those in one way for all three, so every check runs unchanged in
// each. TWIN_WEB_ENGINE names the engine: chromium (the default), firefox or
// webkit.
import { execFileSync, spawn } from 'node:child_process';
import { accessSync, constants } from 'node:fs';
import { createServer } from 'node:net';
import { delimiter, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const engine = process.env.TWIN_WEB_ENGINE || 'chromium';

// What only some engines' drivers give. A check that needs one of these
// runs where it is given and is skipped, by this name, in the others.
const given_by = {
  'request interception': ['chromium', 'firefox'],
  'evaluation in a worker': ['chromium'],
  'a device pixel ratio changed without a resize (CDP)': ['chromium'],
  'downloads': ['chromium'],
  'frames of another origin': ['chromium'],
  'scripts run before the page\'s own': ['chromium', 'firefox'],
  'a device pixel ratio between whole numbers': ['chromium', 'firefox'],
  'touch': ['chromium', 'firefox'],
  'layout shift entries': ['chromium'],
  'the browser\'s languages': ['chromium', 'firefox'],
  'the Menu key': ['chromium'],
  'a proxy for a context': ['chromium'],
  'the accessibility tree (CDP)': ['chromium'],
  'frames within the page': ['chromium'],
  // WebKit's WebDriver runs a script only as an expression, not a library's whole text.
  'a script added to the page': ['chromium', 'firefox'],
  // Not a driver's but the engine's own: WebKitGTK asks for brotli over HTTPS only.
  'brotli over plain HTTP': ['chromium', 'firefox'],
  // WebKitGTK runs WebAssembly under a script-src without 'wasm-unsafe-eval'.
  'WebAssembly refused by a policy': ['chromium', 'firefox'],
};

export function has(feature) {
  if (!given_by[feature]) throw new Error(`no driver feature is called "${feature}"`);
  return given_by[feature].includes(engine);
}

// Test options for node:test: skipped, naming what is missing, where this
// engine's driver lacks any of `features`.
export function needs(...features) {
  const missing = features.filter((feature) => !has(feature));
  return missing.length ? { skip: `${engine}'s driver gives no ${missing.join(', no ')}` } : {};
}

// What a device (Playwright's context options) asks of the driver.
export function device_needs(device = {}) {
  const features = [];
  if (!Number.isInteger(device.deviceScaleFactor ?? 1)) features.push('a device pixel ratio between whole numbers');
  if (device.hasTouch) features.push('touch');
  if (device.locale) features.push('the browser\'s languages');
  if (device.proxy) features.push('a proxy for a context');
  return needs(...features);
}

function on_path(names) {
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of names) {
      const candidate = join(folder, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  return undefined;
}

function executable(path) {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

// --- The tab every test sees ---------------------------------------------------

// A key as Playwright names it ("Shift+Tab", "Alt+KeyX", "+"): the modifiers
// and the key.
function key_parts(key) {
  if (key.length === 1) return { modifiers: [], key };
  const parts = key.split('+');
  const last = parts.pop() || '+';
  return { modifiers: parts.filter(Boolean), key: last };
}

// In the page: what each locator operation does with the elements a query
// finds (by selector, by role and accessible name, by label or by text),
// visible ones only for roles, labels and text, as a user finds them.
function on_located({ query, operation, argument }) {
  const visible = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
  const words = (element) => (element.getAttribute('aria-label') || element.textContent || '').replace(/\s+/g, ' ').trim();
  const named = (found, wanted, exact) => {
    if (wanted.pattern !== undefined) return new RegExp(wanted.pattern, wanted.flags).test(found);
    return exact ? found === wanted : found.toLowerCase().includes(wanted.toLowerCase());
  };
  const roles = {
    button: 'button, [role="button"], input[type="button"]', alert: '[role="alert"]', link: 'a[href], [role="link"]',
  };
  const find = (wanted) => {
    const root = wanted.within ? find(wanted.within)[0] : document;
    if (!root) return [];
    let found;
    if (wanted.role) {
      found = [...root.querySelectorAll(roles[wanted.role] ?? `[role="${wanted.role}"]`)]
        .filter((element) => visible(element) && (wanted.name === undefined || named(words(element), wanted.name, wanted.exact)));
    } else if (wanted.label) {
      // A label's own words, without those of the control inside it.
      const label_words = (label) => {
        const copy = label.cloneNode(true);
        for (const control of copy.querySelectorAll('select, input, textarea, button')) control.remove();
        return words(copy);
      };
      found = [...root.querySelectorAll('label')].filter((label) => named(label_words(label), wanted.label, true))
        .map((label) => label.control).filter(Boolean)
        .concat([...root.querySelectorAll('[aria-label]')].filter((element) => named(words(element), wanted.label, true)));
    } else if (wanted.text) {
      found = [...root.querySelectorAll('*')].filter((element) => visible(element) &&
        [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.includes(wanted.text)));
    } else {
      found = [...root.querySelectorAll(wanted.selector)];
    }
    return wanted.has_text ? found.filter((element) => element.textContent.includes(wanted.has_text)) : found;
  };
  const found = find(query);
  const element = found[0];
  switch (operation) {
    case 'count': return found.length;
    case 'state': return { attached: Boolean(element), visible: Boolean(element) && visible(element) };
  }
  if (!element) return { missing: true };
  switch (operation) {
    case 'text': return { value: element.textContent };
    case 'attribute': return { value: element.getAttribute(argument) };
    case 'value': return { value: element.value };
    case 'disabled': return { value: element.disabled === true };
    case 'visible': return { value: visible(element) };
    case 'box': {
      const box = element.getBoundingClientRect();
      return { value: { x: box.left, y: box.top, width: box.width, height: box.height } };
    }
    case 'point': {
      element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const box = element.getBoundingClientRect();
      return { value: { x: box.left + box.width / 2, y: box.top + box.height / 2 } };
    }
    case 'focus': element.focus(); return { value: null };
    case 'dispatch':
      element.dispatchEvent(new MouseEvent(argument, { bubbles: true, cancelable: true, composed: true }));
      return { value: null };
    case 'select':
      element.value = argument;
      element.dispatchEvent(new Event('input', { bubbles: true }));
      element.dispatchEvent(new Event('change', { bubbles: true }));
      return { value: null };
  }
  throw new Error(`no locator operation ${operation}`);
}

const default_timeout = 20000;

// A name to look for as the page can be handed it: a regular expression as its source and flags.
const accessible_name = (name) => (name instanceof RegExp ? { pattern: name.source, flags: name.flags } : name);

class Locator {
  constructor(tab, query) {
    this.tab = tab;
    this.query = query;
  }

  describe() {
    return JSON.stringify(this.query);
  }

  async #on(operation, argument) {
    return this.tab.evaluate(on_located, { query: this.query, operation, argument });
  }

  // The first element found, waited for as Playwright waits, then `operation` on it.
  async #value(operation, argument, timeout = default_timeout) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const answer = await this.#on(operation, argument);
      if (!answer.missing) return answer.value;
      if (Date.now() > deadline) throw new Error(`nothing found for ${this.describe()} in ${timeout} ms`);
      await sleep(50);
    }
  }

  first() { return this; }
  getByRole(role, { name, exact = false } = {}) {
    return new Locator(this.tab, { within: this.query, role, name: accessible_name(name), exact });
  }
  locator(selector, { hasText } = {}) { return new Locator(this.tab, { within: this.query, selector, has_text: hasText }); }
  count() { return this.#on('count'); }
  textContent() { return this.#value('text'); }
  getAttribute(name) { return this.#value('attribute', name); }
  inputValue() { return this.#value('value'); }
  isDisabled() { return this.#value('disabled'); }
  boundingBox() { return this.#value('box'); }
  focus() { return this.#value('focus'); }
  dispatchEvent(type) { return this.#value('dispatch', type); }
  selectOption(value) { return this.#value('select', value); }
  async isVisible() { return (await this.#on('state')).visible; }

  async waitFor({ state = 'visible', timeout = default_timeout } = {}) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const { attached, visible } = await this.#on('state');
      const reached = { attached, detached: !attached, visible, hidden: !visible }[state];
      if (reached) return;
      if (Date.now() > deadline) throw new Error(`${this.describe()} is not ${state} after ${timeout} ms`);
      await sleep(50);
    }
  }

  async click() {
    const { x, y } = await this.#value('point');
    await this.tab.driver.click_at(x, y);
  }

  async tap() {
    const { x, y } = await this.#value('point');
    await this.tab.driver.tap_at(x, y);
  }
}

// One page in a context of its own, on one engine's driver.
// What the tab does not give comes from the engine's own page object (in
// Chromium, Playwright's), for the checks that need what only that driver has.
class Tab {
  constructor(driver) {
    this.driver = driver;
    this.errors = driver.errors;
    // down() again before up() is the key held, repeating, as a browser sends it.
    this.keyboard = {
      press: (key) => driver.press(key_parts(key)),
      down: (key) => driver.key_down(key),
      up: (key) => driver.key_up(key),
    };
    return new Proxy(this, {
      get: (tab, property) => {
        if (property in tab || !driver.page || !(property in driver.page)) return tab[property];
        const value = driver.page[property];
        return typeof value === 'function' ? value.bind(driver.page) : value;
      },
    });
  }

  goto(url) { return this.driver.navigate(url); }
  // Requests whose address matches `pattern` (a glob as Playwright's: ** any
  // characters, * any but /) handed to `handler`, which fulfils or continues each.
  route(pattern, handler) { return this.driver.route(pattern, handler); }
  unroute(pattern) { return this.driver.unroute(pattern); }
  reload() { return this.driver.reload(); }
  url() { return this.evaluate(() => location.href); }
  evaluate(action, argument) { return this.driver.evaluate(action, argument); }
  addInitScript(script, argument) { return this.driver.add_init_script(script, argument); }
  addScriptTag({ content }) { return this.driver.add_script(content); }
  // The viewport as a PNG, in device pixels.
  screenshot() { return this.driver.screenshot(); }
  waitForTimeout(ms) { return sleep(ms); }
  waitForURL(pattern, { timeout = default_timeout } = {}) {
    return this.waitForFunction(({ source, flags }) => new RegExp(source, flags).test(location.href),
      { source: pattern.source, flags: pattern.flags }, { timeout });
  }

  async waitForFunction(condition, argument, { polling = 50, timeout = default_timeout } = {}) {
    // An evaluation fails while the page navigates: the condition is asked again.
    const deadline = Date.now() + timeout;
    let failure = null;
    for (;;) {
      try {
        if (await this.evaluate(condition, argument)) return;
        failure = null;
      } catch (error) {
        failure = error;
      }
      if (Date.now() > deadline) throw new Error(`${condition} stayed false for ${timeout} ms`, { cause: failure });
      await sleep(polling === 'raf' ? 16 : polling);
    }
  }

  locator(selector, { hasText } = {}) { return new Locator(this, { selector, has_text: hasText }); }
  getByRole(role, { name, exact = false } = {}) { return new Locator(this, { role, name: accessible_name(name), exact }); }
  getByLabel(label) { return new Locator(this, { label }); }
  getByText(text) { return new Locator(this, { text }); }
  focus(selector) { return this.locator(selector).focus(); }
  click(selector) { return this.locator(selector).click(); }
  selectOption(selector, value) { return this.locator(selector).selectOption(value); }
}

// --- Chromium, through Playwright ------------------------------------------------

// Chromium from TWIN_CHROMIUM, else the first one on PATH, else Playwright's
// own (scripts/setup installs it where the system has no Chromium package).
function chromium_path() {
  return process.env.TWIN_CHROMIUM || on_path(['chromium', 'chromium-browser', 'google-chrome']);
}

// No system Chromium (Ubuntu's is a snap): Playwright's own headless one, whose
// text the page's header lays out on other rows than the browsers students run.
export const chromium_is_playwrights = engine === 'chromium' && !chromium_path();

// Playwright's Chromium itself, for what measures the page through CDP.
export async function launch_playwright_chromium() {
  const { chromium } = await import('playwright-core');
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromium_path(), args });
}

async function launch_chromium() {
  const browser = await launch_playwright_chromium();
  return {
    close: () => browser.close(),
    async new_driver(device) {
      const context = await browser.newContext(device);
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
      // The context's own, where a check asks it for a session with the tab's page.
      const tab_context = new Proxy(context, {
        get: (target, property) => (property === 'newCDPSession' ? () => target.newCDPSession(page)
          : typeof target[property] === 'function' ? target[property].bind(target) : target[property]),
      });
      return {
        errors, page, context: tab_context,
        navigate: (url) => page.goto(url),
        reload: () => page.reload(),
        route: (pattern, handler) => page.route(pattern, handler),
        unroute: (pattern) => page.unroute(pattern),
        evaluate: (action, argument) => page.evaluate(action, argument),
        add_init_script: (script, argument) => page.addInitScript(script, argument),
        add_script: (content) => page.addScriptTag({ content }),
        press: ({ modifiers, key }) => page.keyboard.press([...modifiers, key].join('+')),
        key_down: (key) => page.keyboard.down(key),
        key_up: (key) => page.keyboard.up(key),
        click_at: (x, y) => page.mouse.click(x, y),
        tap_at: (x, y) => (device.hasTouch ? page.touchscreen.tap(x, y) : page.mouse.click(x, y)),
        screenshot: () => page.screenshot({ scale: 'device', animations: 'disabled' }),
        close: () => context.close(),
      };
    },
  };
}

// --- Firefox ESR, through WebDriver BiDi --------------------------------------------

// A glob of addresses, as Playwright reads one, as a regular expression.
function glob_pattern(glob) {
  const parts = glob.split(/(\*\*|\*)/).map((part) => {
    if (part === '**') return '.*';
    if (part === '*') return '[^/]*';
    return part.replace(/[.+?^${}()|[\]\\]/g, '\\$&');
  });
  return new RegExp(`^${parts.join('')}$`);
}

const firefox_path = () => process.env.TWIN_FIREFOX || on_path(['firefox-esr', 'firefox']);

async function launch_firefox() {
  const puppeteer = (await import('puppeteer-core')).default;
  // One browser for each list of languages asked for: Firefox takes them from its preferences only.
  const browsers = new Map();
  const browser_for = (locale = '') => {
    if (!browsers.has(locale)) {
      browsers.set(locale, puppeteer.launch({
        browser: 'firefox', executablePath: firefox_path(), headless: true,
        extraPrefsFirefox: locale ? { 'intl.accept_languages': locale, 'intl.locale.requested': locale } : {},
      }));
    }
    return browsers.get(locale);
  };
  await browser_for();
  return {
    close: async () => { for (const browser of browsers.values()) await (await browser).close(); },
    async new_driver(device) {
      const context = await (await browser_for(device.locale)).createBrowserContext();
      const page = await context.newPage();
      const { width, height } = device.viewport;
      await page.setViewport({ width, height, deviceScaleFactor: device.deviceScaleFactor ?? 1, hasTouch: Boolean(device.hasTouch) });
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
      const routes = [];
      let intercepting = false;
      const route = async (pattern, handler) => {
        routes.push({ pattern, matches: glob_pattern(pattern), handler });
        if (intercepting) return;
        intercepting = true;
        await page.setRequestInterception(true);
        page.on('request', (request) => {
          const routed = routes.find(({ matches }) => matches.test(request.url()));
          if (!routed) return request.continue();
          return routed.handler({
            fulfill: ({ status = 200, contentType, body = '' }) => request.respond({ status, contentType, body }),
            continue: () => request.continue(),
          });
        });
      };
      const unroute = async (pattern) => {
        routes.splice(0, routes.length, ...routes.filter((routed) => routed.pattern !== pattern));
      };
      const press = async ({ modifiers, key }) => {
        for (const modifier of modifiers) await page.keyboard.down(modifier);
        await page.keyboard.press(key);
        for (const modifier of [...modifiers].reverse()) await page.keyboard.up(modifier);
      };
      return {
        errors, page, context,
        navigate: (url) => page.goto(url),
        reload: () => page.reload(),
        route,
        unroute,
        evaluate: (action, argument) => page.evaluate(action, argument),
        add_init_script: (script, argument) => page.evaluateOnNewDocument(script, argument),
        add_script: (content) => page.addScriptTag({ content }),
        press,
        key_down: (key) => page.keyboard.down(key),
        key_up: (key) => page.keyboard.up(key),
        click_at: (x, y) => page.mouse.click(x, y),
        tap_at: (x, y) => (device.hasTouch ? page.touchscreen.tap(x, y) : page.mouse.click(x, y)),
        screenshot: async () => Buffer.from(await page.screenshot()),
        close: () => context.close(),
      };
    },
  };
}

// --- WebKit, through WebKitGTK's WebDriver ---------------------------------------------

const mini_browser = () => process.env.TWIN_MINIBROWSER ||
  ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
    '/usr/libexec/webkit2gtk-4.1/MiniBrowser'].find(executable);
const webkit_driver = () => on_path(['WebKitWebDriver']);

function free_port() {
  return new Promise((resolve, reject) => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    }).on('error', reject);
  });
}

// An X server of this process's own, on the first free display.
async function start_x_server() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '2000x1400x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'inherit', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    server.stdio[3].once('data', (data) => resolve(`:${String(data).trim()}`));
    server.once('exit', (code) => reject(new Error(`Xvfb ended with status ${code}`)));
  });
  return { display, stop: () => server.kill() };
}

// WebDriver's key codes for the keys the tests press by name.
const webdriver_keys = {
  Shift: '\uE008', Control: '\uE009', Alt: '\uE00A', Tab: '\uE004', Enter: '\uE007', Escape: '\uE00C',
  PageUp: '\uE00E', PageDown: '\uE00F', End: '\uE010', Home: '\uE011', ArrowLeft: '\uE012', ArrowUp: '\uE013',
  ArrowRight: '\uE014', ArrowDown: '\uE015', Backspace: '\uE003',
};

function webdriver_key(name) {
  if (name.length === 1) return name;
  if (webdriver_keys[name]) return webdriver_keys[name];
  const letter = /^Key([A-Z])$/.exec(name);
  if (letter) return letter[1].toLowerCase();
  throw new Error(`WebDriver has no key ${name}`);
}

// A WebKitWebDriver on a port of its own, its browsers on `display` at
// `scale` device pixels a CSS pixel (WebKitGTK takes it from the environment).
async function start_webkit_driver(display, scale) {
  const port = await free_port();
  const driver_process = spawn(webkit_driver(), [`--port=${port}`], {
    env: { ...process.env, DISPLAY: display, GDK_SCALE: String(scale) }, stdio: ['ignore', 'ignore', 'inherit'],
  });
  const address = `http://127.0.0.1:${port}`;
  for (let tries = 0; ; ++tries) {
    try {
      if ((await fetch(`${address}/status`)).ok) break;
    } catch {}
    if (tries > 100) throw new Error('WebKitWebDriver did not start');
    await sleep(50);
  }
  return { address, stop: () => driver_process.kill() };
}

async function launch_webkit() {
  const { Builder, Origin } = await import('selenium-webdriver');
  const x_server = await start_x_server();
  // One driver for each device pixel ratio asked for.
  const drivers = new Map();
  const driver_for = (scale = 1) => {
    if (!drivers.has(scale)) drivers.set(scale, start_webkit_driver(x_server.display, scale));
    return drivers.get(scale);
  };
  await driver_for();
  return {
    close: async () => {
      for (const driver of drivers.values()) (await driver).stop();
      x_server.stop();
    },
    // A session of its own: a MiniBrowser with nothing stored.
    async new_driver(device) {
      const { address } = await driver_for(device.deviceScaleFactor);
      const session = await new Builder().usingServer(address).withCapabilities({
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: mini_browser(), args: ['--automation'] },
      }).build();
      await session.manage().setTimeouts({ script: 120000, pageLoad: 60000 });
      const errors = [];
      const init_scripts = [];
      // Classic WebDriver runs no script as a document starts: each
      // evaluation first runs the init scripts where the document has not yet
      // had them, and gathers the errors the document reported since. The
      // init scripts are written into the driver's own script, not evaluated
      // from strings, which a page's policy without 'unsafe-eval' refuses.
      const evaluate = async (action, argument) => {
        const run_init_scripts = init_scripts.map(([script], at) => `(${script})(arguments[1][${at}]);`).join('\n');
        const answer = await session.executeAsyncScript(`
          const done = arguments[arguments.length - 1];
          if (!window.twin_started) {
            window.twin_started = true;
            window.twin_errors = [];
            addEventListener('error', (event) => window.twin_errors.push(event.message));
            addEventListener('unhandledrejection', (event) => window.twin_errors.push(String(event.reason)));
            const error = console.error.bind(console);
            console.error = (...said) => { window.twin_errors.push(said.join(' ')); error(...said); };
            ${run_init_scripts}
          }
          Promise.resolve().then(() => (${action})(arguments[0])).then(
            (value) => done({ value, errors: window.twin_errors.splice(0) }),
            (error) => done({ error: String(error && error.stack || error), errors: window.twin_errors.splice(0) }));`,
        argument, init_scripts.map(([, init_argument]) => init_argument));
        errors.push(...answer.errors);
        if (answer.error !== undefined) throw new Error(answer.error);
        return answer.value ?? undefined;
      };
      // With no window manager on the X server nothing gives the window the
      // focus, and WebKit matches no :focus in a window without it.
      const windows = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--class', 'MiniBrowser'],
        { env: { ...process.env, DISPLAY: x_server.display }, encoding: 'utf8' }).trim().split('\n');
      execFileSync('xdotool', ['windowfocus', windows.at(-1)], { env: { ...process.env, DISPLAY: x_server.display } });
      // The window made as large as the viewport asked for needs.
      const { width, height } = device.viewport;
      await session.manage().window().setRect({ width, height });
      const inner = await session.executeScript('return [innerWidth, innerHeight]');
      await session.manage().window().setRect({ width: 2 * width - inner[0], height: 2 * height - inner[1] });
      return {
        errors,
        navigate: (url) => session.get(url),
        reload: () => session.navigate().refresh(),
        evaluate,
        add_init_script: async (script, argument) => { init_scripts.push([String(script), argument ?? null]); },
        add_script: (content) => session.executeScript(content),
        async press({ modifiers, key }) {
          let actions = session.actions();
          for (const modifier of modifiers) actions = actions.keyDown(webdriver_key(modifier));
          actions = actions.keyDown(webdriver_key(key)).keyUp(webdriver_key(key));
          for (const modifier of [...modifiers].reverse()) actions = actions.keyUp(webdriver_key(modifier));
          await actions.perform();
        },
        key_down: (key) => session.actions().keyDown(webdriver_key(key)).perform(),
        key_up: (key) => session.actions().keyUp(webdriver_key(key)).perform(),
        click_at: (x, y) => session.actions().move({ x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT }).click().perform(),
        tap_at: (x, y) => session.actions().move({ x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT }).click().perform(),
        screenshot: async () => Buffer.from(await session.takeScreenshot(), 'base64'),
        close: () => session.quit(),
      };
    },
  };
}

// --- The engine this process tests ------------------------------------------------------

const engines = {
  chromium: { launch: launch_chromium, missing: () => null },
  firefox: {
    launch: launch_firefox,
    missing: () => (firefox_path() ? null : 'no firefox-esr (Debian\'s firefox-esr package)'),
  },
  webkit: {
    launch: launch_webkit,
    missing: () => (webkit_driver() && mini_browser() && on_path(['Xvfb']) && on_path(['xdotool']) ? null
      : 'no WebKitWebDriver and MiniBrowser (Debian\'s webkit2gtk-driver package), or no Xvfb or xdotool'),
  },
};
if (!engines[engine]) throw new Error(`TWIN_WEB_ENGINE names no engine: "${engine}"`);

// Why this engine cannot be tested on this system, or null.
export const engine_missing = engines[engine].missing();

// The engine's browser: new_tab(device) gives a tab in a fresh context. It
// starts with the first tab, so a group whose checks are all skipped here,
// or need no browser, starts none.
export async function launch_engine() {
  let launched = null;
  return {
    close: async () => { if (launched) await (await launched).close(); },
    async new_tab(device) {
      launched ??= engines[engine].launch();
      const driver = await (await launched).new_driver(device);
      return { page: new Tab(driver), context: driver.context, errors: driver.errors, close: () => driver.close() };
    },
  };
}
