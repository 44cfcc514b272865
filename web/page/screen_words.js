// What the screen says: its lines, repeated as text, what the page says of
// the picture from the program's words, and what a screen reader hears of
// them, one polite announcement per change.
import { name } from './address.js';
import { number_text, show_text, text, when_translated } from './languages.js';

const screen_text = document.getElementById('screen-text');
const description = document.getElementById(`description-${name}`);
const announcement = document.getElementById('announcement');

let screen_lines = [];
// What the program says of its picture as it waits (see backend_web.js): the
// velocity shown, as the screen shows it, and the picture's figures.
let screen_words = null;
// The key that ended the program's last wait (those after it are queued), to
// tell what a screen that did not change means: a limit reached, or a pass
// played again.
let key_since_wait = null;

// The velocity the screen shows, as it shows it ("0.60"), or '' before it does.
export function shown_velocity() {
  return screen_words?.velocity?.shown ?? '';
}

// A figure as the screen shows it, else in whole years or light-years, in
// the numbers of the page's language.
const figure_in_words = (figure) => number_text(figure.shown ?? String(Math.round(figure.value)));

function picture_in_words() {
  const velocity = shown_velocity();
  if (!velocity) return '';
  const values = { velocity: number_text(velocity) };
  for (const [figure_name, figure] of Object.entries(screen_words.figures)) values[figure_name] = figure_in_words(figure);
  return text(`${name}.description`, values);
}

// The screen's own words, in the programs' English, for a voice to read as English.
function english(line) {
  const paragraph = document.createElement('p');
  paragraph.lang = 'en';
  paragraph.textContent = line;
  return paragraph;
}

function in_words(words) {
  const paragraph = document.createElement('p');
  paragraph.textContent = words;
  return paragraph;
}

// Says the parts once, each a paragraph (a string in the page's language).
export function announce(parts) {
  announcement.replaceChildren(...parts.map((part) => (typeof part === 'string' ? in_words(part) : part)));
}

function announce_screen(before = []) {
  announce([...before.map((key) => text(key)), ...screen_lines.map(english), picture_in_words()]
    .filter((part) => part !== ''));
}

// A screen that is the one before: what the key did not change.
function announce_unchanged(key) {
  const velocity = number_text(shown_velocity());
  if (key === '+') announce([text('announce.highest', { velocity })]);
  else if (key === '-') announce([text('announce.lowest', { velocity })]);
  else if (name === 'pelumis') announce_screen(['announce.again']);
}

// The page repeats the lines the program printed, taken from its text grid,
// each time it waits for a key.
export function show_screen_text(lines, words) {
  const key = key_since_wait;
  key_since_wait = null;
  const unchanged = lines.join('\n') === screen_lines.join('\n');
  screen_lines = lines;
  screen_words = words;
  if (!unchanged || screen_text.childElementCount === 0) {
    screen_text.replaceChildren(...lines.map(english));
    show_text(description, picture_in_words);
  }
  if (!unchanged) announce_screen();
  else if (key !== null) announce_unchanged(key);
}

export function key_handed(key) {
  key_since_wait ??= key;
}

// A pass begins: what the last one showed is gone from the screen, and from
// the page's words of it.
export function screen_cleared() {
  screen_text.replaceChildren();
  show_text(description, () => '');
  announcement.replaceChildren();
}

// A new start shows its own screen from nothing.
export function forget_screen() {
  screen_lines = [];
  screen_words = null;
  key_since_wait = null;
  screen_cleared();
}

// The screen's words quoted in the legend are the programs' English too.
function mark_quoted_screen_words() {
  for (const element of document.querySelectorAll('.screen-quotes')) {
    const words = element.textContent;
    const parts = [];
    let at = 0;
    for (const quoted of words.matchAll(/([„“"«][\u00a0\u202f]?)([^„“”"«»]+?)([\u00a0\u202f]?[“”"»])/g)) {
      const inside = quoted.index + quoted[1].length;
      parts.push(words.slice(at, inside), english_span(quoted[2]));
      at = inside + quoted[2].length;
    }
    parts.push(words.slice(at));
    element.replaceChildren(...parts);
  }
}

function english_span(words) {
  const span = document.createElement('span');
  span.lang = 'en';
  span.textContent = words;
  return span;
}

mark_quoted_screen_words();
when_translated(mark_quoted_screen_words);
