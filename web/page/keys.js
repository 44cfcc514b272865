// Keys typed on the page and tapped on its buttons, as presses for the program.
const canvas = document.getElementById('screen');

// The keys a browser scrolls the page with: away from the program's canvas
// they scroll, as on any page; on the canvas they are the program's.
const scrolling_keys = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home', 'End',
  ' ']);

// Every key typed on the page, but those meant for a form control or a link,
// and the scrolling keys typed elsewhere than on the canvas.
export function key_typed(event, press) {
  const target = event.target;
  if (target && target !== canvas && target.closest?.('input, textarea, select, button, a[href], [contenteditable]')) return;
  if (target !== canvas && scrolling_keys.has(event.key)) return;
  // On some systems AltGr reports Control and Alt as well; its character is plain text.
  const alt_graph = event.getModifierState?.('AltGraph');
  const control = event.ctrlKey && !alt_graph;
  const alt_or_meta = (event.altKey || event.metaKey) && !alt_graph;
  // Tab moves the focus, as everywhere on the web, and never reaches the
  // program, so the page can always be left by keyboard. WebKitGTK names
  // Shift+Tab's key "Unidentified" (the system's ISO_Left_Tab).
  if (event.key === 'Tab' || (event.key === 'Unidentified' && event.code === 'Tab')) return;
  // The programs' keys must not scroll the page; browser shortcuts and
  // function keys keep their meaning.
  if (!control && !alt_or_meta && !/^F[0-9]+$/.test(event.key)) event.preventDefault();
  press(event.code, event.key, control, alt_or_meta);
}

// A button on the screen is a key press, through the same path as one typed.
// It keeps the focus where it was, so the keys typed after it still count.
export function press_button(button, press) {
  if (button.getAttribute('aria-disabled') !== 'true') press(button.dataset.code, button.dataset.key, false, false);
}

export function keep_focus(button) {
  button.addEventListener('pointerdown', (event) => event.preventDefault());
  button.addEventListener('mousedown', (event) => event.preventDefault());
}

// A button given the focus while a key is held (the space bar that ended the
// program) acts only on a key pressed on it: neither that key's repeats nor
// its release press it.
export function only_keys_pressed_on(button) {
  let pressed_here = false;
  button.addEventListener('keydown', (event) => {
    if (event.repeat && !pressed_here) event.preventDefault();
    else pressed_here = true;
  });
  button.addEventListener('keyup', (event) => {
    if (!pressed_here) event.preventDefault();
    pressed_here = false;
  });
  button.addEventListener('blur', () => { pressed_here = false; });
}
