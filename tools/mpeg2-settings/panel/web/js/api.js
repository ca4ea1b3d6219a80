// Requests to the panel's server. The token comes from the address's fragment,
// which the browser never sends, and travels in a header, never in a URL.
export const token = new URLSearchParams(location.hash.slice(1)).get('token') ?? '';

export const kNoToken = 'This page needs the address that mpeg2-settings panel printed, ' +
  'with its #token= part: open that address again.';
const kGone = 'The panel does not answer: is mpeg2-settings panel still running?';

export class RequestError extends Error {}

// This tab's name for the server, so that its undo takes back its own changes only;
// kept over a reload of the tab.
const tab = sessionStorage.getItem('panel-tab') ?? (() => {
  const name = Array.from(crypto.getRandomValues(new Uint8Array(8)),
    (b) => b.toString(16).padStart(2, '0')).join('');
  sessionStorage.setItem('panel-tab', name);
  return name;
})();

// The tool names the property its message is about ("property 1 (Frame Width): …");
// beside the control that name is already there.
function peopleWords(message) {
  return message.replace(/^property \d+ \([^)]*\): /, '');
}

async function send(path, options) {
  try {
    return await fetch(path, options);
  } catch {
    throw new RequestError(kGone);
  }
}

export async function call(method, path, body) {
  const headers = { 'X-Panel-Token': token, 'X-Panel-Tab': tab };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const res = await send(path, {
    method,
    headers,
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await res.text();
  if (res.status === 401 || res.status === 403) throw new RequestError(kNoToken);
  if (!res.ok) {
    let message = text;
    try { message = JSON.parse(text).error ?? text; } catch { /* plain text */ }
    throw new RequestError(peopleWords(message));
  }
  // The preset itself comes back as its text, to be saved as it is.
  const presetText = method === 'GET' && path === '/api/preset';
  return res.headers.get('Content-Type')?.startsWith('application/json') && !presetText
    ? JSON.parse(text) : text;
}

// A response's bytes, for a download the page offers.
export async function fetchBlob(path) {
  const res = await send(path, { headers: { 'X-Panel-Token': token, 'X-Panel-Tab': tab } });
  if (!res.ok) throw new RequestError(`${path}: ${res.status}`);
  return res.blob();
}

// Calls onChange({ version, tab }) for every change of the settings, whichever tab
// made it, as the server's event stream tells of it; a broken stream is opened
// again a second later.
async function readChanges(onChange) {
  for (;;) {
    try {
      const res = await fetch('/api/events', { headers: { 'X-Panel-Token': token, 'X-Panel-Tab': tab } });
      if (!res.ok) throw new RequestError(`events: ${res.status}`);
      const reader = res.body.pipeThrough(new TextDecoderStream()).getReader();
      let text = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        text += value;
        for (let end = text.indexOf('\n\n'); end >= 0; end = text.indexOf('\n\n')) {
          for (const line of text.slice(0, end).split('\n')) {
            if (line.startsWith('data: ')) onChange(JSON.parse(line.slice(6)));
          }
          text = text.slice(end + 2);
        }
      }
    } catch { /* the server is gone or restarting */ }
    await new Promise((r) => setTimeout(r, 1000));
  }
}

// The same for every tab of this panel in this browser, over one event stream: a
// browser opens at most 6 connections to a site at once, and a stream holds one for
// as long as it is open, so 6 tabs with a stream each would leave none for requests.
// The tab holding the lock reads the stream and passes each change on over a
// channel; when it closes, the browser gives the lock, and the stream, to another.
export function watchChanges(onChange) {
  const name = `mpeg2-settings-panel-${token}`;
  if (!navigator.locks || typeof BroadcastChannel === 'undefined') {
    readChanges(onChange);
    return;
  }
  const channel = new BroadcastChannel(name);
  channel.onmessage = (e) => onChange(e.data);
  navigator.locks.request(name, () => readChanges((change) => {
    channel.postMessage(change);
    onChange(change);
  }));
  // A change made before this tab heard the channel would otherwise wait for the next.
  call('GET', '/api/version').then(({ version }) => onChange({ version, tab: '' }), () => {});
}
