// The house's JavaScript lint: ESLint's recommended rules over the page, its
// build, its tests and the browser backend, each file with the globals of
// where it runs. scripts/lint runs it, and ./run-tests runs scripts/lint.
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

// ESLint and its modules are installed with the formatter, in scripts/style.
const style_modules = createRequire(new URL('scripts/style/', import.meta.url));
const js = style_modules('@eslint/js');
const globals = style_modules('globals');

// A file that CMake's configure_file fills in: each @name@ becomes a null of
// the same length, so that the rest parses and every column stays where it is.
const configured = {
  processors: {
    placeholders: {
      preprocess: (text) => [text.replace(/@\w+@/g, (name) => 'null'.padEnd(name.length))],
      postprocess: (messages) => messages.flat(),
      supportsAutofix: false,
    },
  },
};

// What emscripten puts in scope of a --js-library file: its runtime's names, the
// library's own $name entries, and each C function the backend exports, as _name.
function emscripten_library_globals(folder) {
  const names = ['mergeInto', 'LibraryManager', 'Module', 'HEAPU8', 'Asyncify', 'callUserCallback'];
  for (const file of readdirSync(new URL(folder, import.meta.url))) {
    const text = readFileSync(new URL(folder + file, import.meta.url), 'utf8');
    if (file.endsWith('.js')) for (const [, name] of text.matchAll(/^\s*\$(\w+):/gm)) names.push(name);
    if (file.endsWith('.cpp'))
      for (const [, name] of text.matchAll(/EMSCRIPTEN_KEEPALIVE[\w\s*]*?(\w+)\(/g)) names.push(`_${name}`);
  }
  return Object.fromEntries(names.map((name) => [name, 'readonly']));
}

export default [
  { ignores: ['**/node_modules/', 'build*/'] },
  js.configs.recommended,
  {
    rules: {
      // `catch {}` where trying is all there is to do: storage, a foreign frame, a file that may be missing.
      'no-empty': ['error', { allowEmptyCatch: true }],
    },
  },
  {
    // The page's scripts, as ES modules, and what the page's head hands them.
    files: ['web/**/*.js'],
    languageOptions: {
      sourceType: 'module',
      globals: {
        ...globals.browser,
        page_start: 'readonly',
        page_layout: 'readonly',
        page_first_picture: 'readonly',
        page_programs: 'readonly',
      },
    },
  },
  {
    // A worker's own script: the worker's globals too.
    files: ['web/**/*worker*.js'],
    languageOptions: { globals: { ...globals.worker } },
  },
  {
    files: ['**/*.mjs'],
    languageOptions: { sourceType: 'module', globals: globals.node },
  },
  {
    // The browser tests and the page's measurement hand functions to the page, which runs them
    // there, beside the page's own.
    files: ['web/tests/**/*.mjs', 'measure/**/*.mjs'],
    languageOptions: {
      globals: { ...globals.node, ...globals.browser, screen_picture: 'readonly', page_layout: 'readonly' },
    },
  },
  {
    files: ['web/**/*.js.in'],
    plugins: { configured },
    processor: 'configured/placeholders',
    languageOptions: { sourceType: 'script' },
  },
  {
    files: ['web/service-worker.js.in'],
    languageOptions: { globals: globals.serviceworker },
  },
  {
    // The browser backend's emscripten --js-library file, which runs on the page or in a worker.
    files: ['services/web/*.js'],
    languageOptions: {
      sourceType: 'script',
      globals: { ...globals.browser, ...globals.worker, ...emscripten_library_globals('services/web/') },
    },
  },
];
