// The palette chosen: its number as the program counts them, and the legend's
// colours and their names in it.
import { text, when_translated } from './languages.js';

const palette_choice = document.getElementById('palette');

export function remembered_palette() {
  const remembered = page_start.palette;
  return [...palette_choice.options].some((option) => option.value === remembered) ? remembered : 'standard';
}

// The choice, for the page's head to read at the next visit (page_start.palette).
export function remember_palette() {
  try {
    localStorage.setItem(page_start.palette_key, palette_choice.value);
  } catch {}
}

// The palette's number as the program's table counts: the choice lists them in that order.
export function palette_number() {
  return palette_choice.selectedIndex;
}

export function name_colours() {
  for (const element of document.querySelectorAll('.colour-name[data-colour]'))
    element.textContent = text(`colour.${palette_choice.value}.${element.dataset.colour}`);
}

// The palette's own colours for the legend's swatches, from the programs'
// table as the build put it into the page: they show while the program loads.
export function colour_swatches() {
  const { colours } = page_first_picture.palette_named(palette_choice.value);
  for (const swatch of document.querySelectorAll('.swatch[data-colour]')) {
    const rgb = colours[Number(swatch.dataset.colour) & 15];
    swatch.style.backgroundColor = `#${rgb.toString(16).padStart(6, '0')}`;
  }
}

when_translated(name_colours);
