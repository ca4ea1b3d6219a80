// Requests to the panel's server. The token comes from the address's fragment,
// which the browser never sends, and travels in a header, never in a URL.
export const token = new URLSearchParams(location.hash.slice(1)).get('token') ?? '';

export const kNoToken = 'This page needs the address that mpeg2-settings panel printed, ' +
  'with its #token= part: open that address again.';
const kGone = 'The panel does not answer: is mpeg2-settings panel still running?';

export class RequestError extends Error {}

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
  const headers = { 'X-Panel-Token': token };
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
  const res = await send(path, { headers: { 'X-Panel-Token': token } });
  if (!res.ok) throw new RequestError(`${path}: ${res.status}`);
  return res.blob();
}
