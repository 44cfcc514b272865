// Writes the page's index.html from its template: the English texts filled in
// where data-text, data-text-title and data-text-label name them, one option
// of the language switch per catalogue, and the English catalogue itself for
// the page to fall back on.
//   node fill-texts.mjs TEMPLATE OUTPUT CATALOGUE...   (CATALOGUE: messages/LANGUAGE.json)
import { readFileSync, writeFileSync } from 'node:fs';
import { basename } from 'node:path';

const [template, output, ...catalogue_files] = process.argv.slice(2);

function escaped(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

const catalogues = new Map(catalogue_files.map((file) => [basename(file, '.json'), JSON.parse(readFileSync(file, 'utf8'))]));
const english = catalogues.get('en');
if (!english) throw new Error('fill-texts: no English catalogue (messages/en.json) among the catalogues');

function text(key) {
  if (!(key in english)) throw new Error(`fill-texts: the English catalogue has no "${key}"`);
  return english[key];
}

const options = [...catalogues].sort(([a], [b]) => a.localeCompare(b))
  .map(([code, messages]) => `<option value="${code}" lang="${code}">${escaped(messages.language ?? code)}</option>`)
  .join('');

const html = readFileSync(template, 'utf8')
  .replace(/(<(\w+)\b[^>]*\sdata-text="([^"]+)"[^>]*>)(<\/\2>)/g,
    (_, open, tag, key, close) => `${open}${escaped(text(key))}${close}`)
  .replace(/\sdata-text-title="([^"]+)"/g, (whole, key) => `${whole} title="${escaped(text(key))}"`)
  .replace(/\sdata-text-label="([^"]+)"/g, (whole, key) => `${whole} aria-label="${escaped(text(key))}"`)
  .replace('<!-- languages -->', options)
  // Inside a script element only "</" could end it early.
  .replace('<!-- english -->', JSON.stringify(english).replace(/<\//g, '<\\/'));

const unfilled = html.match(/<(\w+)\b[^>]*\sdata-text="([^"]+)"[^>]*>\s*<\/\1>/);
if (unfilled) throw new Error(`fill-texts: an element with data-text="${unfilled[2]}" is left empty`);
writeFileSync(output, html);
