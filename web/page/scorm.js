// A learning platform's course. In a SCORM 1.2 course the platform's API
// object is in a frame above the page, or in the window that opened it, or
// in a frame above that one. The page tells it that the student has begun
// (where nothing was recorded yet), that a program was run to its end, and,
// as the page goes, how long the student stayed and how they left.
// The API is another site's code: every call into it is guarded, and one
// that throws or answers with something that is not a value ends its part,
// silently, so that the page works on as if there were none.

// How far up the frames the search goes from each start, as platforms expect.
const most_frames_up = 7;

function api_of(frame) {
  try {
    const api = frame.API;
    return api && typeof api.LMSInitialize === 'function' ? api : null;
  } catch {
    return null;  // a frame of another site, or an API that throws when looked at
  }
}

function api_from(start) {
  let frame = start;
  for (let hops = 0; frame && hops <= most_frames_up; ++hops) {
    const api = api_of(frame);
    if (api) return api;
    let parent = null;
    try {
      parent = frame.parent;
    } catch {}
    if (!parent || parent === frame) break;
    frame = parent;
  }
  return null;
}

function opener() {
  try {
    return window.opener;
  } catch {
    return null;
  }
}

let platform = api_from(window) ?? api_from(opener());

// The platform's answer as text ('' where it has none), or null once it has failed.
function call(method, ...values) {
  if (!platform) return null;
  try {
    const answer = Reflect.apply(platform[method], platform, values);
    if (answer === undefined || answer === null) return '';
    if (['string', 'boolean', 'number'].includes(typeof answer)) return String(answer);
  } catch {}
  platform = null;
  return null;
}

// SCORM 1.2's time span: hours (at least two digits, at most four), minutes, seconds.
function time_span(milliseconds) {
  const seconds = Math.min(Math.max(Math.round(milliseconds / 1000), 0), 9999 * 3600 + 3599);
  const two = (number) => String(number).padStart(2, '0');
  return `${two(Math.floor(seconds / 3600))}:${two(Math.floor(seconds / 60) % 60)}:${two(seconds % 60)}`;
}

const began = Date.now();
let open = call('LMSInitialize', '') === 'true';
const status_at_start = open ? call('LMSGetValue', 'cmi.core.lesson_status') : null;
let finished = status_at_start === 'completed' || status_at_start === 'passed';
// Without this, a platform that hears nothing before the end records "completed".
if (status_at_start === 'not attempted') {
  call('LMSSetValue', 'cmi.core.lesson_status', 'incomplete');
  call('LMSCommit', '');
}

export function tell_platform_completed() {
  if (!open || !platform) return;
  finished = true;
  call('LMSSetValue', 'cmi.core.lesson_status', 'completed');
  call('LMSCommit', '');
}

// Once, as the page goes: a student who has not run a program to its end
// may come back to it.
window.addEventListener('pagehide', () => {
  if (!open) return;
  open = false;
  call('LMSSetValue', 'cmi.core.session_time', time_span(Date.now() - began));
  call('LMSSetValue', 'cmi.core.exit', finished ? '' : 'suspend');
  call('LMSCommit', '');
  call('LMSFinish', '');
});
