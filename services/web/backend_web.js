// The page side of the browser backend: the canvas (the page's own, or the
// OffscreenCanvas the page gave to the program's worker), and the key presses
// the page hands in, each given to the program the moment it comes. One copy
// of this state lives in each instance of a program's module. It never
// touches the document, so it runs the same on the page and in a worker.
//
// What it tells the page, through the module's options:
//   onState(state, nextKey): state is 'drawing' or 'waiting'; nextKey is the
//     name of the key read next, '' when none is queued.
//   onText(lines, words): when the program waits for a key, the lines its
//     screen's text grid holds, top to bottom, blank rows left out, each
//     trimmed; and what the page says in words of the picture, as the
//     program's twin_page_words gives it (page_words.h), null without one.
// What it takes from them: canvas, and palette, the number of the palette to
// show the screen in at start (counted as the program's table of palettes counts).
// What it gives the page, once the program has told its first state:
// Module.press(code, key, control, altOrMeta), a key press, the KeyboardEvent's
// code and key, and 1 for each modifier held.
mergeInto(LibraryManager.library, {
  $webScreen: {
    canvas: null,
    context: null,
    width: 0,
    height: 0,
    image: null,
    wake: null,
    state: 'drawing',
    nextKey: '',
  },

  $webTell__deps: ['$webScreen'],
  $webTell: function() {
    var onState = Module['onState'];
    if (onState) onState(webScreen.state, webScreen.nextKey);
  },

  // The key's two names go to the program through a buffer of its own, written
  // here byte for byte: emscripten's string helpers on the stack changed names
  // and left the default runtime between releases, and a press that called one
  // no longer there would fail in the event handler, unseen.
  // Each buffer holds 64 bytes, as web_key_text says.
  $webKeyText: function(which, text) {
    var size = 64;
    var at = _web_key_text(which);
    var written = new TextEncoder().encodeInto(text, HEAPU8.subarray(at, at + size - 1)).written;
    HEAPU8[at + written] = 0;
    return at;
  },

  // A press can come while the program sleeps in a wait or a pause: the core
  // records it then and there, on the stack below the sleeping program's.
  $webHandKey__deps: ['$webScreen', '$webTell', '$webKeyText', '$callUserCallback'],
  $webHandKey: function(code, key, control, altOrMeta) {
    _web_key_down(webKeyText(0, code || ''), webKeyText(1, key || ''), control ? 1 : 0, altOrMeta ? 1 : 0);
    var screen = webScreen;
    var wake = screen.wake;
    if (wake) {
      screen.wake = null;
      screen.state = 'drawing';
      webTell();
      callUserCallback(wake);
    }
  },

  web_open__deps: ['$webScreen', '$webTell', '$webHandKey'],
  web_open: function(width, height) {
    var screen = webScreen;
    screen.canvas = Module['canvas'];
    screen.context = screen.canvas.getContext('2d', {alpha: false});
    screen.width = width;
    screen.height = height;
    Module['press'] = webHandKey;
    screen.state = 'drawing';
    webTell();
    return Module['palette'] | 0;
  },

  web_present__deps: ['$webScreen'],
  // The program's RGBA pixels stay in one place of a memory that never grows,
  // so the image is a view of them, made once, and a present copies nothing.
  // Only the rectangle given goes to the canvas.
  web_present: function(rgba, x, y, width, height) {
    var screen = webScreen;
    if (!screen.image) {
      var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, screen.width * screen.height * 4);
      screen.image = new ImageData(pixels, screen.width, screen.height);
    }
    screen.context.putImageData(screen.image, 0, 0, x, y, width, height);
  },

  // A text the program hands over, UTF-8 ending in a zero, read here byte for
  // byte for the same reason as $webKeyText writes them.
  $webText: function(at) {
    var end = at;
    while (HEAPU8[end]) ++end;
    return new TextDecoder().decode(HEAPU8.subarray(at, end));
  },

  web_keys_changed__deps: ['$webScreen', '$webTell', '$webText'],
  web_keys_changed: function(nextKeyName) {
    webScreen.nextKey = webText(nextKeyName);
    webTell();
  },

  // The screen's text lines, for the page to repeat, as a wait for a key begins.
  web_show_text__deps: ['$webText'],
  web_show_text: function(printed, rows, columns) {
    var onText = Module['onText'];
    if (!onText) return;
    var lines = [];
    for (var row = 0; row < rows; ++row) {
      var line = '';
      for (var column = 0; column < columns; ++column) {
        var code = HEAPU8[printed + row * columns + column];
        line += code > 32 && code < 127 ? String.fromCharCode(code) : ' ';
      }
      line = line.trim();
      if (line) lines.push(line);
    }
    var words = Module['_twin_page_words'];
    onText(lines, words ? JSON.parse(webText(words())) : null);
  },

  // Sleeps until the next key press wakes the program; nothing runs meanwhile.
  web_wait_for_key__deps: ['$webScreen', '$webTell'],
  web_wait_for_key: function() {
    Asyncify.handleSleep(function(wakeUp) {
      var screen = webScreen;
      screen.wake = wakeUp;
      screen.state = 'waiting';
      webTell();
    });
  },

  web_blank__deps: ['$webScreen'],
  web_blank: function() {
    var screen = webScreen;
    if (!screen.canvas) return;
    Module['press'] = function() {};
    screen.context.fillStyle = '#000';
    screen.context.fillRect(0, 0, screen.canvas.width, screen.canvas.height);
  },
});
