// The student's language: the page's texts from its catalogue, and the switch.
import { fetch_file, name, name_is_known } from './address.js';

// One catalogue of the page's texts per language, messages/LANGUAGE.json; the
// English one is in the page, for any key another lacks.
const english = JSON.parse(document.getElementById('english').textContent);
const language_switch = document.getElementById('language');
const languages = [...language_switch.options].map((option) => option.value);
const language_remembered = 'twin-language';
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
  name_page();
  for (const element of document.querySelectorAll('[data-text]')) element.textContent = text(element.dataset.text);
  for (const element of document.querySelectorAll('[data-text-title]')) element.title = text(element.dataset.textTitle);
  for (const element of document.querySelectorAll('[data-text-label]'))
    element.setAttribute('aria-label', text(element.dataset.textLabel));
  for (const [element, make] of made_texts) element.replaceChildren(...[make()].flat());
  for (const hook of on_translation) hook();
}

function remembered_language() {
  try {
    return localStorage.getItem(language_remembered);
  } catch {
    return null;  // storage refused, as in some embedding frames
  }
}

// The remembered choice, else the first of the browser's languages there is a
// catalogue for (de-CH reads the German one), else English.
export function chosen_language() {
  const remembered = remembered_language();
  if (languages.includes(remembered)) return remembered;
  for (const wanted of navigator.languages ?? [navigator.language]) {
    const tag = wanted.toLowerCase();
    const found = languages.find((code) => code.toLowerCase() === tag)
      ?? languages.find((code) => code.toLowerCase() === tag.split('-')[0]);
    if (found) return found;
  }
  return 'en';
}

export async function use_language(code) {
  language = code;
  language_switch.value = code;
  let catalogue = english;
  if (code !== 'en') {
    try {
      catalogue = await (await fetch_file(`messages/${code}.json`)).json();
    } catch {}  // the English texts, until a catalogue can be read
  }
  if (language !== code) return;  // another was chosen meanwhile
  const changed = catalogue !== messages;
  messages = catalogue;
  if (changed) translate_page();
  else name_page();
}

language_switch.addEventListener('change', () => {
  try {
    localStorage.setItem(language_remembered, language_switch.value);
  } catch {}
  use_language(language_switch.value);
});
