// Requests to the panel's server. The token comes from the address's fragment,
// which the browser never sends, and travels in a header, never in a URL.
const token = new URLSearchParams(location.hash.slice(1)).get('token') ?? '';

export class RequestError extends Error {}

export async function call(method, path, body) {
  const headers = { 'X-Panel-Token': token };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const res = await fetch(path, {
    method,
    headers,
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) {
    let message = text;
    try { message = JSON.parse(text).error ?? text; } catch { /* plain text */ }
    throw new RequestError(message);
  }
  // The preset itself comes back as its text, to be saved as it is.
  const presetText = method === 'GET' && path === '/api/preset';
  return res.headers.get('Content-Type')?.startsWith('application/json') && !presetText
    ? JSON.parse(text) : text;
}

// A response's bytes, for a download the page offers.
export async function fetchBlob(path) {
  const res = await fetch(path, { headers: { 'X-Panel-Token': token } });
  if (!res.ok) throw new RequestError(`${path}: ${res.status}`);
  return res.blob();
}
