// The student's language: the page's texts from its catalogue, and the switch.
import { fetch_file, name, name_is_known } from './address.js';

// One catalogue of the page's texts per language, messages/LANGUAGE.json; the
// English one is in the page, for any key another lacks.
const english = JSON.parse(document.getElementById('english').textContent);
const language_switch = document.getElementById('language');
let language = 'en';
let messages = english;

// The text of `key` in the chosen language, each {name} in it replaced by values[name].
export function text(key, values = {}) {
  return text_parts(key, values).join('');
}

// The same as a list of parts, where a value may be an element (a link, a command).
export function text_parts(key, values) {
  const template = messages[key] ?? english[key] ?? key;
  return template.split(/(\{[\w.]+\})/).filter((part) => part !== '').map((part) => {
    const field = part.startsWith('{') ? part.slice(1, -1) : null;
    return field !== null && field in values ? values[field] : part;
  });
}

// A number written as the screen shows it ("0.60", "30.0"), in the numbers of
// the page's language ("0,60" in German), with as many decimals.
export function number_text(shown) {
  const written = String(shown).trim();
  const value = Number(written);
  if (written === '' || !Number.isFinite(value)) return written;
  const decimals = written.includes('.') ? written.length - written.indexOf('.') - 1 : 0;
  return new Intl.NumberFormat(language, { minimumFractionDigits: decimals, maximumFractionDigits: decimals })
    .format(value);
}

// Whether the catalogues have a text for `key`.
export function has_text(key) {
  return key in messages || key in english;
}

// Texts made while the page runs, each made again in a newly chosen language.
const made_texts = new Map();

export function show_text(element, make) {
  made_texts.set(element, make);
  element.replaceChildren(...[make()].flat());
}

// The page's language and title; the build wrote them in English.
function name_page() {
  document.documentElement.lang = language;
  document.title = name_is_known ? text('page.title.program', { program: name }) : text('page.title');
}

// What else the page words again in a newly chosen language.
const on_translation = [];
export function when_translated(hook) {
  on_translation.push(hook);
}

function translate_page() {
  for (const element of document.querySelectorAll('[data-text]')) element.textContent = text(element.dataset.text);
  for (const element of document.querySelectorAll('[data-text-title]')) element.title = text(element.dataset.textTitle);
  for (const element of document.querySelectorAll('[data-text-label]'))
    element.setAttribute('aria-label', text(element.dataset.textLabel));
  for (const [element, make] of made_texts) element.replaceChildren(...[make()].flat());
  for (const hook of on_translation) hook();
  // Last: the title's element has the page's own title among the texts above.
  name_page();
}

// The language the page's head chose, from the remembered choice and the browser's.
export const chosen_language = () => page_start.language;

// The catalogue of `code`: the one the page's head asked for, else fetched now.
async function catalogue_of(code) {
  if (code === 'en') return english;
  try {
    const early = code === page_start.language ? await page_start.catalogue : null;
    if (early) return early;
    return await (await fetch_file(`messages/${code}.json`)).json();
  } catch {}
  return english;  // the English texts, until a catalogue can be read
}

export async function use_language(code) {
  language = code;
  language_switch.value = code;
  const catalogue = await catalogue_of(code);
  if (language !== code) return;  // another was chosen meanwhile
  const changed = catalogue !== messages;
  messages = catalogue;
  if (changed) translate_page();
  else name_page();
  delete document.documentElement.dataset.translating;
}

language_switch.addEventListener('change', () => {
  try {
    localStorage.setItem(page_start.language_key, language_switch.value);
  } catch {}
  use_language(language_switch.value);
});
