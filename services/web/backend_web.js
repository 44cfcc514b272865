// The page side of the browser backend: the canvas, and the key presses heard
// on it, held until the program pumps them. One copy of this state lives in
// each instance of a program's module.
mergeInto(LibraryManager.library, {
  $webScreen: {
    canvas: null,
    context: null,
    image: null,
    keys: [],
    wake: null,
    onKey: null,
  },

  web_open__deps: ['$webScreen', '$callUserCallback'],
  web_open: function(width, height) {
    var screen = webScreen;
    screen.canvas = Module['canvas'];
    screen.context = screen.canvas.getContext('2d', {alpha: false});
    screen.image = screen.context.createImageData(width, height);
    screen.onKey = function(event) {
      // On some systems AltGr reports Control and Alt as well; its character is plain text.
      var altGraph = event.getModifierState && event.getModifierState('AltGraph');
      var control = event.ctrlKey && !altGraph;
      var command = (event.altKey || event.metaKey) && !altGraph;
      // The programs' keys must not scroll the page or move the focus; browser
      // shortcuts and function keys keep their meaning.
      if (!control && !command && !/^F[0-9]+$/.test(event.key)) event.preventDefault();
      // A bound, as the services' own queue has: a flood still ends a wait.
      if (screen.keys.length < 1024) screen.keys.push({name: event.key, control: control, command: command});
      var wake = screen.wake;
      if (wake) {
        screen.wake = null;
        delete screen.canvas.dataset.waiting;
        callUserCallback(wake);
      }
    };
    screen.canvas.addEventListener('keydown', screen.onKey);
  },

  web_present__deps: ['$webScreen'],
  web_present: function(rgba) {
    var image = webScreen.image;
    image.data.set(HEAPU8.subarray(rgba, rgba + image.data.length));
    webScreen.context.putImageData(image, 0, 0);
  },

  web_pending_keys__deps: ['$webScreen'],
  web_pending_keys: function() {
    return webScreen.keys.length;
  },

  // Writes the oldest key's name as UTF-8 and returns its length, with bit 16
  // set for Control and bit 17 for Alt or Meta.
  web_take_key__deps: ['$webScreen'],
  web_take_key: function(name, size) {
    var key = webScreen.keys.shift();
    var length = stringToUTF8(key.name, name, size);
    return length | (key.control ? 1 << 16 : 0) | (key.command ? 1 << 17 : 0);
  },

  // Sleeps until the next key press wakes the program; nothing runs meanwhile.
  // The canvas says it is waiting, so a page (or a test) can tell a press that
  // will end the wait from one that will only be queued.
  web_wait_for_key__deps: ['$webScreen'],
  web_wait_for_key: function() {
    Asyncify.handleSleep(function(wakeUp) {
      webScreen.wake = wakeUp;
      webScreen.canvas.dataset.waiting = 'key';
    });
  },

  web_blank__deps: ['$webScreen'],
  web_blank: function() {
    var screen = webScreen;
    if (!screen.canvas) return;
    screen.canvas.removeEventListener('keydown', screen.onKey);
    screen.keys = [];
    screen.context.fillStyle = '#000';
    screen.context.fillRect(0, 0, screen.canvas.width, screen.canvas.height);
  },
});
