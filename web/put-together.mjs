// Finishes the page in its folder, once every file is there:
// - page.js, with the modules it imports (page/*.js), and each program's
//   module script (PROGRAM.js) go into index.html,
//   and out of the folder, so that they come with the page and no request
//   waits for them; a program's script runs only when that program starts;
// - index.html gets each program's first picture (run-length coded, see the
//   page's first_picture) and the palettes' table, as first_picture.cpp wrote
//   them in FIRST_PICTURES, to paint before the program's module arrives, and
//   the picture's scale rule from there; and the list of programs, which the
//   build writes there as programs.json;
// - index.html gets its English texts where data-text, data-text-title and
//   data-text-label name them, one option of the language switch per
//   catalogue, the English catalogue itself for the page to fall back on,
//   and every file's address with its version (a hash of its bytes), so that
//   an update is a new address that no cache can answer with an old file,
//   with the whole digest beside it, which the bytes are checked against;
// - service-worker.js gets the list of those addresses and the page's version;
// - imsmanifest.xml makes the folder a SCORM 1.2 package that learning
//   platforms import as an activity, one item per program;
// - twin-paradox-offline.html is the whole page in one file, every file it
//   loads inside it, to open from a USB stick;
// - every file a browser fetches, but the PNGs, gets a brotli (.br) and a
//   gzip (.gz) copy beside it, for servers that send those as they are;
// - SCORM_FILE_LIST, when given, gets the package's files, one a line.
//   node put-together.mjs FOLDER SERVICE_WORKER_TEMPLATE FIRST_PICTURES [SCORM_FILE_LIST]
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, extname, join, relative } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const [folder, worker_template, first_pictures_folder, scorm_file_list] = process.argv.slice(2);

function files_in(path) {
  return readdirSync(path, { withFileTypes: true })
    .flatMap((entry) => (entry.isDirectory() ? files_in(join(path, entry.name)) : [join(path, entry.name)]));
}

function escaped(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

const digest = (bytes) => createHash('sha256').update(bytes).digest();
const hash = (bytes) => digest(bytes).toString('hex').slice(0, 12);
// The whole digest, as Subresource Integrity gives it, that the short hash in a file's address begins.
const integrity_of = (bytes) => `sha256-${digest(bytes).toString('base64')}`;

// The programs, as the build lists them, and the picture's scale rule, as
// first_picture.cpp wrote it from the window's own.
const build_table = (file) => JSON.parse(readFileSync(join(first_pictures_folder, file), 'utf8'));
const programs = build_table('programs.json');
const scale_rule = build_table('scale_rule.json');

const page_file = join(folder, 'index.html');

// A script taken out of the folder to go inside a script element, where
// "</script" would end it early and "<!--" change how the rest is read.
function taken_script(file) {
  const text = readFileSync(join(folder, file), 'utf8');
  if (/<\/script|<!--/i.test(text)) throw new Error(`put-together: ${file} cannot go inside the page`);
  rmSync(join(folder, file));
  return text;
}

// page.js and the ES modules it imports (page/*.js) as one classic script, so
// that it comes with the page and needs no request: each module, before the
// first that imports it, runs in a function of its own that gives its
// exports, and each import takes those it names. page.js itself runs at the
// script's top, as before. Only the forms the page's modules use are read:
// `import { a, b } from './file.js';` and `export` before a function or a
// const (a destructured one too).
function bundled(entry) {
  const variables = new Map();
  const exported = new Map();
  const parts = [];
  const listed = (names) => names.replace(/[{}]/g, '').split(',').map((named) => named.trim()).filter(Boolean);
  const imports_taken = (file, text) => text.replace(/^import\s*\{([^}]*)\}\s*from\s*'(\.[^']+)';$/gm,
    (_, names, path) => {
      const imported = join(dirname(file), path);
      const variable = module_variable(imported);
      // A module still being read when it is imported again is in a cycle, which a bundle cannot order.
      if (!exported.has(imported)) throw new Error(`put-together: ${file} and ${imported} import each other`);
      const missing = listed(names).find((named) => !exported.get(imported).includes(named));
      if (missing) throw new Error(`put-together: ${file} imports ${missing}, which ${imported} does not export`);
      return `const {${names}} = ${variable};`;
    });
  function module_variable(file) {
    if (variables.has(file)) return variables.get(file);
    const variable = `page_module_${variables.size}`;
    variables.set(file, variable);
    let text = imports_taken(file, taken_script(file));
    const names = [];
    text = text.replace(/^export (async function|function|const) (\w+|\{[^}]*\})/gm, (_, kind, declared) => {
      names.push(...listed(declared));
      return `${kind} ${declared}`;
    });
    if (/^(export|import)\b/m.test(text)) throw new Error(`put-together: ${file} has an import or export it cannot bundle`);
    exported.set(file, names);
    parts.push(`// ${file}\nconst ${variable} = (() => {\n${text}\nreturn { ${names.join(', ')} };\n})();\n`);
    return variable;
  }
  const main = imports_taken(entry, taken_script(entry));
  // Every module went into the script: one left over is one nothing imports.
  const modules_folder = join(folder, dirname(entry), 'page');
  const left_over = files_in(modules_folder);
  if (left_over.length) throw new Error(`put-together: nothing imports ${relative(folder, left_over[0])}`);
  rmSync(modules_folder, { recursive: true });
  return `'use strict';\n${parts.join('')}${main}`;
}
const page_script = bundled('page.js');

// A screen of colour numbers as runs, each one number: the run's length
// times 16 plus its colour.
function run_length_coded(pixels) {
  const runs = [];
  for (let at = 0; at < pixels.length;) {
    const colour = pixels[at];
    if (colour > 15) throw new Error(`put-together: colour ${colour} in a first picture`);
    let end = at + 1;
    while (end < pixels.length && pixels[end] === colour) ++end;
    runs.push((end - at) * 16 + colour);
    at = end;
  }
  return runs;
}
const first_pictures = Object.fromEntries(programs.map((program) =>
  [program, run_length_coded(readFileSync(join(first_pictures_folder, `${program}.screen`)))]));
const palette_table = build_table('palettes.json');
// Each program's module script defines twinProgram, its module's factory;
// wrapped, it runs (and defines it) only for the program started.
const program_scripts = programs.map((program) => `  ${program}: () => {\n${taken_script(`${program}.js`)}\n` +
  '    return twinProgram;\n  },\n').join('');

// Every file but the page and the worker, which keep their names, and the
// SCORM package's own; the manifest last, once the icons it names have their
// versions in it.
const single_file = 'twin-paradox-offline.html';
const files = {};
// Each versioned address's digest, for the page and the worker to check the bytes against.
const integrity = {};
const manifest = 'manifest.webmanifest';
// Compressed copies from an earlier run are made again below.
for (const path of files_in(folder)) if (/\.(br|gz)$/.test(path)) rmSync(path);
for (const path of files_in(folder).sort()) {
  const file = relative(folder, path);
  const of_the_page = ![manifest, 'index.html', 'service-worker.js', 'imsmanifest.xml', single_file].includes(file) &&
    !file.endsWith('.zip');
  if (!of_the_page) continue;
  const bytes = readFileSync(path);
  files[file] = `${file}?v=${hash(bytes)}`;
  integrity[files[file]] = integrity_of(bytes);
}
const app = JSON.parse(readFileSync(join(folder, manifest), 'utf8'));
for (const icon of [...app.icons, ...app.shortcuts.flatMap((shortcut) => shortcut.icons ?? [])])
  icon.src = files[icon.src] ?? icon.src;
const app_text = `${JSON.stringify(app, null, 2)}\n`;
writeFileSync(join(folder, manifest), app_text);
files[manifest] = `${manifest}?v=${hash(app_text)}`;
integrity[files[manifest]] = integrity_of(app_text);

const catalogue_files = Object.keys(files).filter((file) => /^messages\/[^/]+\.json$/.test(file));
const catalogues = new Map(catalogue_files.map((file) => [file.slice('messages/'.length, -'.json'.length),
  JSON.parse(readFileSync(join(folder, file), 'utf8'))]));
const english = catalogues.get('en');
if (!english) throw new Error('put-together: no English catalogue (messages/en.json)');

function text(key) {
  if (!(key in english)) throw new Error(`put-together: the English catalogue has no "${key}"`);
  return english[key];
}

const options = [...catalogues].sort(([a], [b]) => a.localeCompare(b))
  .map(([code, messages]) => `<option value="${code}" lang="${code}">${escaped(messages.language ?? code)}</option>`)
  .join('');

// Inside a script element only "</" could end it early.
const in_script = (value) => JSON.stringify(value).replace(/<\//g, '<\\/');

const template = readFileSync(page_file, 'utf8');

// The page with its texts, tables and scripts, where `addresses` gives each
// file's address and `digests` each address's digest.
function page_of(addresses, digests, self_contained) {
  const page = template
    .replace(/(<(\w+)\b[^>]*\sdata-text="([^"]+)"[^>]*>)(<\/\2>)/g,
      (_, open, tag, key, close) => `${open}${escaped(text(key))}${close}`)
    .replace(/\sdata-text-title="([^"]+)"/g, (whole, key) => `${whole} title="${escaped(text(key))}"`)
    .replace(/\sdata-text-label="([^"]+)"/g, (whole, key) => `${whole} aria-label="${escaped(text(key))}"`)
    .replace('<!-- languages -->', () => options)
    .replace('<!-- english -->', () => in_script(english))
    .replace('@files@', () => in_script(addresses))
    .replace('@integrity@', () => in_script(digests))
    .replace('@self-contained@', () => String(self_contained))
    .replace('@first-pictures@', () => in_script(first_pictures))
    .replace('@palettes@', () => in_script(palette_table))
    .replace('@programs@', () => in_script(programs))
    .replace('@scale-rule@', () => in_script(scale_rule))
    .replace(/\s(src|href)="([^"?#]+)"/g, (whole, attribute, file) =>
      (file in addresses ? ` ${attribute}="${escaped(addresses[file])}"` : whole));

  const unfilled = page.match(/<(\w+)\b[^>]*\sdata-text="([^"]+)"[^>]*>\s*<\/\1>/);
  if (unfilled) throw new Error(`put-together: an element with data-text="${unfilled[2]}" is left empty`);

  // The scripts last, so that nothing above reads inside them.
  return page
    .replace('<!-- programs -->', () => `<script>\nconst page_programs = {\n${program_scripts}};\n</script>`)
    .replace('<script src="page.js"></script>', () => `<script>\n${page_script}</script>`);
}

// The page's own policy: nothing but its files, and of inline scripts and
// styles only its own, by their digests; WebAssembly compiled; the program's
// worker made from its script as a blob.
function with_policy(page) {
  const digests = (tag) => [...page.matchAll(new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`, 'g'))]
    .map(([, body]) => `'sha256-${digest(body).toString('base64')}'`).join(' ');
  const policy = ["default-src 'none'", `script-src ${digests('script')} 'wasm-unsafe-eval' blob:`,
    `style-src ${digests('style')}`, "img-src 'self'", "connect-src 'self'", "worker-src 'self' blob:",
    "manifest-src 'self'", "base-uri 'none'", "form-action 'none'"].join('; ');
  return page.replace('@policy@', policy);
}

// The version of the whole page: of every file, the page's own template and scripts included.
const served_page = page_of(files, integrity, false);
const version = hash(JSON.stringify(files) + served_page);
writeFileSync(page_file, with_policy(served_page.replace('@version@', version)));

// The single file, for a USB stick: the page with every file it loads
// inside it, as data: addresses, which a page opened from disk may fetch.
// An installed app needs a server: the file has no manifest.
if (!template.includes(`href="${single_file}"`)) throw new Error(`put-together: the page offers no ${single_file}`);
const data_types = { '.wasm': 'application/wasm', '.json': 'application/json', '.svg': 'image/svg+xml' };
const inside = Object.fromEntries(Object.keys(files).filter((file) => extname(file) in data_types).map((file) =>
  [file, `data:${data_types[extname(file)]};base64,${readFileSync(join(folder, file)).toString('base64')}`]));
// Opened from disk, it needs no policy against other sites.
writeFileSync(join(folder, single_file), page_of(inside, {}, true)
  .replace(/<!-- The page's own policy[^\n]*\n<meta http-equiv="Content-Security-Policy"[^>]*>\n/, '')
  .replace(/<link rel="manifest"[^>]*>\n/, '')
  .replace('@version@', version));

const kept = [['index.html', null], ...Object.values(files).map((address) => [address, integrity[address]])];
writeFileSync(join(folder, 'service-worker.js'), readFileSync(worker_template, 'utf8')
  .replace('@version@', version)
  .replace('@page_files@', kept.map((pair) => JSON.stringify(pair)).join(', ')));

// The page's files, as written here, and the single file, which the page offers.
const every_file = ['index.html', 'service-worker.js', ...Object.keys(files), single_file];

// The SCORM package's manifest: every program an item launching the page with
// its name, all of them sharing the page's files.
const title = (key) => escaped(text(key));
writeFileSync(join(folder, 'imsmanifest.xml'), `<?xml version="1.0" encoding="UTF-8"?>
<manifest identifier="twin-paradox-${version}" version="1.0"
    xmlns="http://www.imsproject.org/xsd/imscp_rootv1p1p2"
    xmlns:adlcp="http://www.adlnet.org/xsd/adlcp_rootv1p2">
  <metadata>
    <schema>ADL SCORM</schema>
    <schemaversion>1.2</schemaversion>
  </metadata>
  <organizations default="twin-paradox">
    <organization identifier="twin-paradox">
      <title>${title('page.title')}</title>
${programs.map((program) => `      <item identifier="item-${program}" identifierref="page" parameters="?${program}">
        <title>${title(`nav.${program}`)}</title>
      </item>`).join('\n')}
    </organization>
  </organizations>
  <resources>
    <resource identifier="page" type="webcontent" adlcp:scormtype="sco" href="index.html">
${every_file.map((file) => `      <file href="${escaped(file)}"/>`).join('\n')}
    </resource>
  </resources>
</manifest>
`);

// Compressed once here, as hard as each format goes, instead of by the server
// for every request.
for (const file of every_file) {
  if (file.endsWith('.png')) continue;
  const bytes = readFileSync(join(folder, file));
  writeFileSync(join(folder, `${file}.br`), brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  }));
  writeFileSync(join(folder, `${file}.gz`), gzipSync(bytes, { level: 9 }));
}

if (scorm_file_list) writeFileSync(scorm_file_list, ['imsmanifest.xml', ...every_file].join('\n') + '\n');
