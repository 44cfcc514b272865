// The page's message catalogues, one per language: each must say everything
// the English one says, with the same {placeholders}, so that no student meets
// a key name or a missing value on the page.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

const web = new URL('..', import.meta.url).pathname;
const folder = join(web, 'messages');
const read = (file) => JSON.parse(readFileSync(join(folder, file), 'utf8'));
const english = read('en.json');
const placeholders = (text) => [...text.matchAll(/\{[\w.]+\}/g)].map((match) => match[0]).sort();

for (const file of readdirSync(folder).filter((name) => name.endsWith('.json'))) {
  test(`${file} has every English key, with its placeholders, and no other`, () => {
    const catalogue = read(file);
    for (const [key, text] of Object.entries(english)) {
      assert.equal(typeof catalogue[key], 'string', `${file} lacks "${key}"`);
      assert.notEqual(catalogue[key].trim(), '', `${file}: "${key}" is empty`);
      assert.deepEqual(placeholders(catalogue[key]), placeholders(text), `${file}: "${key}"`);
    }
    for (const key of Object.keys(catalogue)) assert.ok(key in english, `${file}: "${key}" is no English key`);
  });
}

test('every key the page asks for is in the English catalogue', () => {
  const html = readFileSync(join(web, 'index.html'), 'utf8');
  const script = readFileSync(join(web, 'page.js'), 'utf8');
  const asked = [
    ...[...html.matchAll(/\sdata-text(?:-title|-label)?="([^"]+)"/g)].map((match) => match[1]),
    ...[...script.matchAll(/\b(?:text|text_parts|show_message)\('([\w.]+)'/g)].map((match) => match[1]),
  ];
  assert.ok(asked.length > 0);
  for (const key of asked) assert.ok(key in english, `"${key}" is not in en.json`);
});

// French sets a no-break space before ":" and a narrow one before ";", "!"
// and "?", and no-break spaces inside « »: a line never starts with them.
test('fr.json: no line can break before high punctuation or inside the quotes', () => {
  for (const [key, text] of Object.entries(read('fr.json'))) {
    assert.doesNotMatch(text, / [:;!?»]/, `fr.json: "${key}"`);
    assert.doesNotMatch(text, /« /, `fr.json: "${key}"`);
  }
});
