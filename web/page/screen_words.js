// What the screen says: its lines, repeated for a screen reader, and what the
// page says of the picture from the program's words.
import { name } from './address.js';
import { show_text, text } from './languages.js';

const screen_text = document.getElementById('screen-text');

let screen_lines = [];
// What the program says of its picture as it waits (see backend_web.js): the
// velocity shown, as the screen shows it, and the picture's figures.
let screen_words = null;

// The velocity the screen shows, as it shows it ("0.60"), or '' before it does.
export function shown_velocity() {
  return screen_words?.velocity?.shown ?? '';
}

// A figure as the screen shows it, else in whole years or light-years.
const figure_in_words = (figure) => figure.shown ?? String(Math.round(figure.value));

function describe_picture() {
  const velocity = shown_velocity();
  if (!velocity) return;
  const values = { velocity };
  for (const [figure_name, figure] of Object.entries(screen_words.figures)) values[figure_name] = figure_in_words(figure);
  show_text(document.getElementById(`description-${name}`), () => text(`${name}.description`, values));
}

// The page repeats the lines the program printed, taken from its text grid,
// each time it waits for a key; a screen reader hears them once per change.
export function show_screen_text(lines, words) {
  if (lines.join('\n') === screen_lines.join('\n')) return;
  screen_lines = lines;
  screen_words = words;
  screen_text.replaceChildren(...lines.map((line) => {
    const paragraph = document.createElement('p');
    paragraph.textContent = line;
    return paragraph;
  }));
  describe_picture();
}

// A new start shows its own screen from nothing.
export function forget_screen() {
  screen_lines = [];
  screen_words = null;
}
