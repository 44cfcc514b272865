// A learning platform's course. In a SCORM 1.2 course the platform's API
// object is in a frame above the page (or in the window that opened it). The
// page tells it one thing only: that a program was run to its end.
function platform_api() {
  const candidates = [];
  for (let frame = window, hops = 0; hops < 8; ++hops) {
    candidates.push(frame);
    if (frame.parent === frame) break;
    frame = frame.parent;
  }
  if (window.opener) candidates.push(window.opener);
  for (const frame of candidates) {
    try {
      if (frame.API && typeof frame.API.LMSInitialize === 'function') return frame.API;
    } catch {}  // a frame of another site
  }
  return null;
}

const platform = platform_api();
let platform_open = platform !== null && String(platform.LMSInitialize('')) === 'true';

export function tell_platform_completed() {
  if (!platform_open) return;
  platform.LMSSetValue('cmi.core.lesson_status', 'completed');
  platform.LMSCommit('');
}

window.addEventListener('pagehide', () => {
  if (!platform_open) return;
  platform_open = false;
  platform.LMSFinish('');
});
