// The panel's server refuses what a hostile page or a rebinding name could send,
// answers with a JSON error, and leaves the settings as they were.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import { once } from 'node:events';
import { spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { networkInterfaces, tmpdir } from 'node:os';
import { program, startPanel } from './panel.js';

let panel;
before(async () => { panel = await startPanel(); });
after(async () => { await panel.stop(); });

// A raw request, so that Host and Content-Length can be anything. A body gets its
// length stated, as a browser states it, unless `chunked`.
function request({ method = 'GET', path = '/api/state', headers = {}, body, chunked = false, to = panel }) {
  if (body !== undefined && !chunked) headers = { 'Content-Length': Buffer.byteLength(body), ...headers };
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: to.port, method, path,
      headers: { Host: `127.0.0.1:${to.port}`, ...headers } }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, text }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

const auth = () => ({ 'X-Panel-Token': panel.token });

async function settings() {
  const r = await request({ headers: auth() });
  assert.equal(r.status, 200);
  const j = JSON.parse(r.text);
  return { bytes: j.record.bytes, properties: j.properties };
}

const pal = JSON.stringify({ key: 'TV Standard', value: 'PAL' });
const refused = [
  { what: 'no token', status: 401, method: 'POST', path: '/api/set', headers: {}, body: pal },
  { what: 'no token on a read', status: 401, headers: {} },
  { what: 'a wrong token', status: 403, method: 'POST', path: '/api/set',
    headers: { 'X-Panel-Token': '0'.repeat(32) }, body: pal },
  { what: 'another Host', status: 403, method: 'POST', path: '/api/set',
    headers: { Host: 'attacker.example:80' }, withToken: true, body: pal },
  { what: 'a rebinding name on our port', status: 403, path: '/', hostName: 'rebind.example' },
  { what: 'a foreign Origin', status: 403, method: 'POST', path: '/api/set',
    headers: { Origin: 'http://attacker.example' }, withToken: true, body: pal },
  { what: 'a cross-site fetch', status: 403, method: 'POST', path: '/api/undo',
    headers: { 'Sec-Fetch-Site': 'cross-site' }, withToken: true, body: '' },
  { what: 'malformed JSON', status: 400, method: 'POST', path: '/api/set', withToken: true,
    body: '{"key": "TV Standard", ' },
  { what: 'an unknown property', status: 400, method: 'POST', path: '/api/set', withToken: true,
    body: JSON.stringify({ key: 'No Such Thing', value: '1' }) },
  { what: 'a value out of range', status: 400, method: 'POST', path: '/api/set', withToken: true,
    body: JSON.stringify({ key: 'Quality', value: '99' }) },
  { what: 'a malformed preset', status: 400, method: 'POST', path: '/api/preset', withToken: true,
    body: '{"format": "mpeg2-settings-preset", "version": 1, "properties": [{"id": 32}]}' },
  { what: 'an unknown target', status: 400, method: 'POST', path: '/api/target', withToken: true,
    body: JSON.stringify({ name: 'no-such-target' }),
    error: /^the target no-such-target is not one this tool knows; pick one from the list$/ },
  { what: 'a target request without a name', status: 400, method: 'POST', path: '/api/target',
    withToken: true, body: '{}' },
  { what: 'an export of too many frames', status: 400, method: 'POST', path: '/api/export',
    withToken: true, body: JSON.stringify({ frames: 100001 }) },
  { what: 'an export fitted in no way the command line knows', status: 400, method: 'POST',
    path: '/api/export', withToken: true, body: JSON.stringify({ frames: 2, fit: 'zoom' }),
    error: /^fit: zoom is not one of letterbox, pillarbox, crop, stretch/ },
  { what: 'an export for a target the tool does not know', status: 400, method: 'POST',
    path: '/api/export', withToken: true, body: JSON.stringify({ frames: 2, target: 'dvd-foo' }),
    error: /^the target dvd-foo is not one this tool knows; pick one from the list$/ },
  // The page never names a file: a path is no target's name.
  { what: 'an export for a target named by a path', status: 400, method: 'POST',
    path: '/api/export', withToken: true, body: JSON.stringify({ frames: 2, target: '../dvd-pal-4x3' }),
    error: /^the target \.\.\/dvd-pal-4x3 is not one this tool knows/ },
  { what: 'a body over 1 MB', status: 413, method: 'POST', path: '/api/preset', withToken: true,
    headers: { 'Content-Length': String((1 << 20) + 1) }, body: ' '.repeat((1 << 20) + 1) },
  { what: 'a body of no stated length', status: 411, method: 'POST', path: '/api/preset',
    withToken: true, chunked: true, body: ' '.repeat(1000) },
];

// Every route but the page's files asks for the token and for this panel's Host,
// and a state-changing one for no other origin; none of them starts an export.
const routes = [
  ['GET', '/api/state'], ['GET', '/api/version'], ['GET', '/api/preset'], ['GET', '/api/targets'],
  ['GET', '/api/export'], ['GET', '/api/export/stream'], ['POST', '/api/set'],
  ['POST', '/api/preview'], ['POST', '/api/reset'], ['POST', '/api/undo'], ['POST', '/api/redo'],
  ['POST', '/api/preset'], ['POST', '/api/target'], ['POST', '/api/export'], ['GET', '/api/presets'],
  ['POST', '/api/presets'], ['POST', '/api/presets/open'], ['POST', '/api/presets/delete'],
];
const bodies = {
  '/api/set': pal, '/api/preview': pal, '/api/preset': '{}',
  '/api/target': JSON.stringify({ name: 'dvd-pal-4x3' }), '/api/presets': JSON.stringify({ name: 'x', description: '' }),
  '/api/presets/open': JSON.stringify({ name: 'x' }), '/api/presets/delete': JSON.stringify({ name: 'x' }),
  '/api/export': JSON.stringify({ frames: 2 }),
};
for (const [method, path] of routes) {
  const body = method === 'POST' ? bodies[path] ?? '' : undefined;
  refused.push(
    { what: `${method} ${path} without the token`, status: 401, method, path, headers: {}, body },
    { what: `${method} ${path} with a wrong token`, status: 403, method, path,
      headers: { 'X-Panel-Token': 'f'.repeat(32) }, body },
    { what: `${method} ${path} for another Host`, status: 403, method, path, withToken: true,
      hostName: 'rebind.example', body });
  if (method === 'POST') {
    refused.push({ what: `${method} ${path} from a foreign Origin`, status: 403, method, path,
      withToken: true, headers: { Origin: 'http://attacker.example' }, body });
  }
}

test('refused requests get a JSON error and change nothing', async (t) => {
  const start = await settings();
  for (const c of refused) {
    await t.test(c.what, async () => {
      const headers = { ...(c.withToken ? auth() : {}), ...c.headers };
      if (c.hostName) headers.Host = `${c.hostName}:${panel.port}`;
      let r;
      try {
        r = await request({ method: c.method, path: c.path, headers, body: c.body, chunked: c.chunked });
      } catch (e) {
        // The server may close the connection while a refused body is still coming.
        assert.equal(c.status, 413, `${c.what}: ${e.message}`);
        return;
      }
      assert.equal(r.status, c.status, r.text);
      assert.match(r.headers['content-type'], /application\/json/);
      assert.equal(typeof JSON.parse(r.text).error, 'string');
      if (c.error) assert.match(JSON.parse(r.text).error, c.error);
      assert.deepEqual(await settings(), start, `${c.what} changed the settings`);
    });
  }
  const exported = await request({ path: '/api/export', headers: auth() });
  assert.equal(JSON.parse(exported.text).state, 'idle', 'a refused request started an export');
});

// Bytes exactly as a client could send them, for what an HTTP library would not
// let a test write: a header twice, a header that is not text.
function rawRequest(head, body = Buffer.alloc(0)) {
  return new Promise((resolve, reject) => {
    const s = net.connect({ host: '127.0.0.1', port: panel.port }, () => {
      s.write(Buffer.concat([Buffer.from(head, 'latin1'), body]));
    });
    const chunks = [];
    s.on('data', (d) => chunks.push(d));
    s.on('error', reject);
    s.on('end', () => {
      const text = Buffer.concat(chunks).toString('latin1');
      const [head, ...rest] = text.split('\r\n\r\n');
      resolve({ status: Number(/^HTTP\/1\.1 (\d+)/.exec(head)?.[1]), head, text: rest.join('\r\n\r\n') });
    });
  });
}

const deep = (n) => '{"key": ' + '['.repeat(n) + ']'.repeat(n) + ', "value": 1}';
const notUtf8 = Buffer.from([0x7b, 0x22, 0x6b, 0x65, 0x79, 0x22, 0x3a, 0x22, 0xff, 0xfe, 0x22, 0x2c,
  0x22, 0x76, 0x61, 0x6c, 0x75, 0x65, 0x22, 0x3a, 0x31, 0x7d]);  // {"key":"\xff\xfe","value":1}
const hostile = [
  ...['/api/set', '/api/preview', '/api/target', '/api/export', '/api/preset'].map((path) => (
    { what: `a body nested 100 000 levels deep to ${path}`, path, body: Buffer.from(deep(100000)) })),
  { what: 'a JSON body that is not UTF-8', path: '/api/set', body: notUtf8 },
  { what: 'a Host that is not UTF-8', path: '/api/set', host: '127.0.0.1:\xff\xfe', body: Buffer.from(pal) },
  { what: 'an Origin that is not UTF-8', path: '/api/set', extra: 'Origin: http://\xc3\x28\r\n',
    body: Buffer.from(pal) },
  { what: 'two Host headers, ours first', path: '/api/set', extra: 'Host: attacker.example\r\n',
    body: Buffer.from(pal) },
];

test('a hostile body or header is a 400 with a JSON error, and the panel lives on', async (t) => {
  const start = await settings();
  for (const c of hostile) {
    await t.test(c.what, async () => {
      const head = `POST ${c.path} HTTP/1.1\r\nHost: ${c.host ?? `127.0.0.1:${panel.port}`}\r\n` +
        `X-Panel-Token: ${panel.token}\r\n${c.extra ?? ''}Content-Type: application/json\r\n` +
        `Content-Length: ${c.body.length}\r\nConnection: close\r\n\r\n`;
      const r = await rawRequest(head, c.body);
      assert.equal(r.status, 400, r.head + r.text);
      assert.equal(typeof JSON.parse(r.text).error, 'string');
      assert.deepEqual(await settings(), start, `${c.what} changed the settings`);
    });
  }
});

test('the targets are the targets command\'s, and the export names no input by default', async () => {
  const listed = JSON.parse(spawnSync(program, ['targets', '--json'], { encoding: 'utf8' }).stdout).targets;
  const r = await request({ path: '/api/targets', headers: auth() });
  assert.equal(r.status, 200, r.text);
  assert.deepEqual(JSON.parse(r.text).targets,
    listed.map(({ name, title, description }) => ({ name, title, description })));
  // The page is told no path of this machine.
  assert.doesNotMatch(r.text, /"path"/);
  const e = JSON.parse((await request({ path: '/api/export', headers: auth() })).text);
  assert.equal(e.input, null);
});

const exportBuilt = spawnSync(program, ['--help'], { encoding: 'utf8' }).stdout.includes('\n  export');
test('panel --input refuses a file it cannot read before it serves',
  { skip: !exportBuilt && 'built without the export' }, () => {
  const r = spawnSync(program, ['panel', '--input', '/nonexistent/clip.mp4'], { encoding: 'utf8' });
  assert.equal(r.status, 2, r.stderr);
  assert.match(r.stderr, /panel --input \/nonexistent\/clip\.mp4: not a readable file/);
  assert.equal(r.stdout, '');
});

async function api(to, method, path, body) {
  const r = await request({ to, method, path, headers: { 'X-Panel-Token': to.token },
    body: body === undefined ? undefined : JSON.stringify(body) });
  assert.ok(r.status < 300, r.text);
  return JSON.parse(r.text);
}
const exportOn = (to, frames) => api(to, 'POST', '/api/export', { frames });
async function exportState(to, until) {
  for (;;) {
    const s = await api(to, 'GET', '/api/export');
    if (until(s)) return s;
    await new Promise((r) => setTimeout(r, 20));
  }
}
// What the panel keeps in its temporary folder, named relative to it.
function leftIn(dir) {
  return readdirSync(dir, { recursive: true }).sort();
}

test('an export that FFmpeg refuses says why without a memory address',
  { skip: !exportBuilt && 'built without the export' }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'panel-'));
  const junk = join(dir, 'junk.mp4');
  writeFileSync(junk, randomBytes(65536));
  const other = await startPanel(['--input', junk]);
  try {
    await exportOn(other, 5);
    const status = await exportState(other, (s) => s.state !== 'encoding');
    assert.equal(status.state, 'failed');
    assert.match(status.error, /junk\.mp4: cannot be read/);
    assert.doesNotMatch(status.error + status.log, /0x[0-9a-f]{9,}/i);
  } finally {
    await other.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the page is served without the token, with a policy that allows only its own scripts', async () => {
  const r = await request({ path: '/' });
  assert.equal(r.status, 200);
  assert.match(r.text, /<script type="module" src="\/js\/main.js">/);
  assert.doesNotMatch(r.text, /<script>(?!<\/script>)/, 'no inline script');
  const csp = r.headers['content-security-policy'];
  assert.match(csp, /script-src 'self'/);
  assert.match(csp, /default-src 'none'/);
  assert.doesNotMatch(csp, /unsafe-inline|unsafe-eval/);
  assert.equal(r.headers['x-content-type-options'], 'nosniff');
});

test('localhost is this panel too, and an edit from the page\'s own origin is taken', async () => {
  const r = await request({ method: 'POST', path: '/api/set', body: pal,
    headers: { ...auth(), Host: `localhost:${panel.port}`, Origin: `http://localhost:${panel.port}` } });
  assert.equal(r.status, 200, r.text);
  const edit = JSON.parse(r.text);
  assert.ok(edit.changed.some((c) => c.name.startsWith('Frame Height')));
});

// ThreadSanitizer's runtime holds back a signal that the panel's stop thread waits
// for: on a busy machine the panel then never stops (seen on two cores). The stop
// is checked in the other builds.
test('the panel listens on the loopback address only and stops on SIGINT',
  { skip: process.env.PANEL_TSAN === '1' && 'not checked under ThreadSanitizer' }, async () => {
  const other = await startPanel(['--port', '0']);
  assert.ok(other.port > 0 && other.port !== panel.port);
  const outside = Object.values(networkInterfaces()).flat()
    .find((a) => a && a.family === 'IPv4' && !a.internal);
  if (outside) {
    await assert.rejects(new Promise((resolve, reject) => {
      const s = net.connect({ host: outside.address, port: other.port }, () => { s.destroy(); resolve(); });
      s.on('error', reject);
    }), /ECONNREFUSED/);
  }
  other.child.kill('SIGINT');
  const [code] = await once(other.child, 'exit');
  assert.equal(code, 0);
});

// A panel with its temporary files in a folder of their own, once `busy` has it at
// work, sent `signals` one after another: it exits cleanly within 2 s and leaves
// nothing in the folder.
async function stopsCleanly(busy, signals) {
  const dir = mkdtempSync(join(tmpdir(), 'panel-'));
  try {
    const other = await startPanel([], { TMPDIR: dir });
    await busy(other);
    const started = performance.now();
    const exited = once(other.child, 'exit');
    for (const [i, signal] of signals.entries()) {
      if (i > 0) await new Promise((r) => setTimeout(r, 20));
      other.child.kill(signal);
    }
    const [code] = await exited;
    const ms = performance.now() - started;
    assert.equal(code, 0);
    assert.ok(ms < 2000, `exited after ${ms.toFixed(0)} ms`);
    assert.deepEqual(leftIn(dir), []);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test('a signal during an export cancels it: the panel exits within 2 s and leaves nothing',
  { skip: !exportBuilt && 'built without the export' }, async (t) => {
  for (const signals of [['SIGINT'], ['SIGTERM'], ['SIGTERM', 'SIGTERM']]) {
    await t.test(signals.join(' then '), () => stopsCleanly(async (other) => {
      await exportOn(other, 100000);
      await exportState(other, (s) => s.done > 0);
    }, signals));
  }
});

test('a cancelled export leaves no stream, and the stream is downloaded from disk',
  { skip: !exportBuilt && 'built without the export' }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'panel-'));
  const other = await startPanel([], { TMPDIR: dir });
  try {
    assert.equal((await api(other, 'POST', '/api/export/cancel')).cancelled, false);
    await exportOn(other, 100000);
    await exportState(other, (s) => s.done > 0);
    assert.equal((await api(other, 'POST', '/api/export/cancel')).cancelled, true);
    const cancelled = await exportState(other, (s) => s.state !== 'encoding');
    assert.equal(cancelled.state, 'cancelled');
    const [folder, ...rest] = leftIn(dir);
    assert.deepEqual(rest, [], 'the cancelled stream or its temporary file stayed');
    assert.equal((await request({ to: other, path: '/api/export/stream',
      headers: { 'X-Panel-Token': other.token } })).status, 404);

    // A stream of some megabytes, fetched by a client that takes its time: the
    // panel holds a small part of it at once, not the whole.
    await api(other, 'POST', '/api/set', { key: 'Bitrate Encoding', value: 'CBR' });
    await api(other, 'POST', '/api/set', { key: 'Bitrate', value: '15' });
    await exportOn(other, 300);
    const done = await exportState(other, (s) => !['encoding', 'verifying'].includes(s.state));
    assert.equal(done.state, 'done', done.error);
    const size = statSync(join(dir, folder, 'export.m2v')).size;
    const rss = () => Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${other.child.pid}/status`, 'utf8'))[1]) * 1024;
    const before = rss();
    let during = 0;
    const got = await new Promise((resolve, reject) => {
      http.get({ host: '127.0.0.1', port: other.port, path: '/api/export/stream',
        headers: { 'X-Panel-Token': other.token } }, (res) => {
        assert.equal(res.statusCode, 200);
        assert.equal(Number(res.headers['content-length']), size);
        let bytes = 0;
        res.once('data', () => {
          res.pause();
          setTimeout(() => { during = rss(); res.resume(); }, 300);
        });
        res.on('data', (d) => { bytes += d.length; });
        res.on('end', () => resolve(bytes));
      }).on('error', reject);
    });
    assert.equal(got, size);
    assert.ok(during - before < size / 2,
      `the panel grew by ${during - before} bytes while sending ${size}`);
  } finally {
    await other.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

// Starts an export whose check takes seconds and waits for the check to begin:
// pictures of their own at a high rate are quick to encode and long to read back. A
// sanitized build reads them back some ten times slower, so fewer make as long a check.
async function exportIntoVerifying(to) {
  for (const [key, value] of [['Level', 'High'], ['Frame Width', '1920'], ['Frame Height', '1080'],
    ['Bitrate Encoding', 'CBR'], ['Bitrate', '80'], ['M Frames', '1'], ['N Frames', '1']]) {
    await api(to, 'POST', '/api/set', { key, value });
  }
  await exportOn(to, process.env.PANEL_QUICK === '1' ? 60 : 500);
  const checking = await exportState(to, (s) => s.state !== 'encoding');
  assert.equal(checking.state, 'verifying', checking.error);
}

test('a cancel while the stream is read back stops the check within 2 s and leaves no stream',
  { skip: !exportBuilt && 'built without the export' }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'panel-'));
  const other = await startPanel([], { TMPDIR: dir });
  try {
    await exportIntoVerifying(other);
    const started = performance.now();
    assert.equal((await api(other, 'POST', '/api/export/cancel')).cancelled, true);
    const end = await exportState(other, (s) => s.state !== 'verifying');
    const ms = performance.now() - started;
    assert.equal(end.state, 'cancelled');
    assert.ok(ms < 2000, `cancelled after ${ms.toFixed(0)} ms`);
    const [, ...rest] = leftIn(dir);
    assert.deepEqual(rest, [], 'the checked stream stayed');
  } finally {
    await other.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a signal while the stream is read back stops the panel within 2 s and leaves nothing',
  { skip: !exportBuilt && 'built without the export' },
  () => stopsCleanly(exportIntoVerifying, ['SIGTERM']));

const ffmpeg = spawnSync('ffmpeg', ['-version']).status === 0;
test('a whole input is counted against its duration while it encodes, and by its real count at the end',
  { skip: (!exportBuilt && 'built without the export') || (!ffmpeg && 'no ffmpeg program') }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'panel-'));
  const clip = join(dir, 'clip.mkv');
  const made = spawnSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc2=size=160x90:rate=25',
    '-t', '8', '-c:v', 'mpeg4', clip], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const other = await startPanel(['--input', clip]);
  try {
    const seen = [];
    await exportOn(other, 0);
    const end = await exportState(other, (s) => {
      seen.push(s);
      return s.state !== 'encoding';
    });
    // Eight seconds at the default 29.97 fps, counted before the last picture is read.
    const during = seen.filter((s) => s.state === 'encoding' && s.done > 0 && s.done < s.total);
    assert.ok(during.length > 0, 'no count while encoding');
    for (const s of during) assert.deepEqual([s.total, s.estimated, s.pass, s.passes], [240, true, 1, 1]);
    for (const s of seen) assert.ok(s.done <= s.total || s.total === 0, `${s.done} of ${s.total}`);
    const done = end.state === 'verifying' ? await exportState(other, (s) => s.state !== 'verifying') : end;
    assert.equal(done.state, 'done', done.error);
    assert.deepEqual([done.done, done.total, done.estimated], [240, 240, false]);
  } finally {
    await other.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

// An export asked with a target is held to its delivery's own limits as export
// --target --verify holds it; without one, or with a target that has none, the
// verdict says nothing of a delivery.
test('an export with a target says whether the stream meets its delivery',
  { skip: !exportBuilt && 'built without the export' }, async () => {
  const other = await startPanel();
  const gop18 = { name: 'GOP length', detail: 'GOP of 18 pictures; DVD-Video PAL allows at most 15' };
  const cases = [
    { what: 'a limit the settings break', target: 'dvd-pal-4x3', set: { 'N Frames': '18' },
      delivery: { target: 'dvd-pal-4x3', name: 'DVD-Video', checked: true, broken: [gop18] }, verified: false },
    { what: 'a delivery the settings meet', target: 'dvd-pal-4x3',
      delivery: { target: 'dvd-pal-4x3', name: 'DVD-Video', checked: true, broken: [] }, verified: true },
    { what: 'no target', target: '', delivery: null, verified: true },
    { what: 'a target without limits of its own', target: 'atsc-sd', delivery: null, verified: true },
  ];
  try {
    for (const c of cases) {
      await api(other, 'POST', '/api/target', { name: c.target || 'dvd-pal-4x3' });
      for (const [key, value] of Object.entries(c.set ?? {})) await api(other, 'POST', '/api/set', { key, value });
      await api(other, 'POST', '/api/export', { frames: 40, target: c.target });
      const done = await exportState(other, (s) => !['encoding', 'verifying'].includes(s.state));
      assert.equal(done.state, 'done', `${c.what}: ${done.error}`);
      const v = done.verdict;
      assert.deepEqual(v.delivery, c.delivery, c.what);
      assert.equal(done.verified, c.verified, `${c.what}: ${done.error}`);
      // A broken limit is a failed line, and not one of the profile's and level's.
      assert.equal(v.conforms, true, c.what);
      assert.deepEqual(v.failed, (c.delivery?.broken ?? []).map((b) => `${b.name}: ${b.detail}`), c.what);
      if (c.delivery) assert.match(done.log, /Meets DVD-Video \(dvd-pal-4x3\)/, c.what);
      else assert.doesNotMatch(done.log, /Meets /, c.what);
    }
  } finally {
    await other.stop();
  }
});

// A tab as the page is one: its name on every request, and the event stream.
function tab(name) {
  const headers = () => ({ 'X-Panel-Token': panel.token, 'X-Panel-Tab': name });
  const post = async (path, body) => {
    const r = await request({ method: 'POST', path, headers: headers(),
      body: body === undefined ? '' : JSON.stringify(body) });
    return { status: r.status, ...JSON.parse(r.text) };
  };
  return {
    set: (key, value) => post('/api/set', { key, value }),
    undo: () => post('/api/undo'),
    redo: () => post('/api/redo'),
    state: async () => JSON.parse((await request({ headers: headers() })).text),
    // Resolves with the first event after the stream's opening one.
    nextChange() {
      return new Promise((resolve, reject) => {
        const req = http.get({ host: '127.0.0.1', port: panel.port, path: '/api/events',
          headers: headers() }, (res) => {
          assert.equal(res.statusCode, 200);
          assert.match(res.headers['content-type'], /text\/event-stream/);
          let text = '';
          const events = [];
          res.setEncoding('utf8');
          res.on('data', (d) => {
            text += d;
            for (let end = text.indexOf('\n\n'); end >= 0; end = text.indexOf('\n\n')) {
              const data = /^data: (.*)$/m.exec(text.slice(0, end));
              text = text.slice(end + 2);
              if (!data) continue;
              events.push({ ...JSON.parse(data[1]), at: performance.now() });
              if (events.length === 1) resolve({ opened: events[0], next: new Promise((r) => { this.took = r; }) });
              else { this.took(events[1]); req.destroy(); }
            }
          });
        });
        req.on('error', (e) => { if (e.code !== 'ECONNRESET') reject(e); });
      });
    },
  };
}

test('another tab hears of an edit within 100 ms', async (t) => {
  const [a, b] = [tab('a'), tab('b')];
  const stream = await b.nextChange();
  // From the edit's answer: a sanitizer's build takes its time over the edit itself.
  assert.equal((await a.set('TV Standard', 'PAL')).status, 200);
  const answered = performance.now();
  const change = await stream.next;
  assert.equal(change.tab, 'a');
  assert.equal(change.version, (await b.state()).version);
  const ms = change.at - answered;
  t.diagnostic(`heard ${ms.toFixed(1)} ms after the edit was answered`);
  assert.ok(ms < 100, `heard ${ms.toFixed(1)} ms after the edit was answered`);
  await a.undo();
});

test('each tab undoes its own changes, and not past another tab\'s', async () => {
  const [a, b] = [tab('undo-a'), tab('undo-b')];
  const start = await settings();
  await a.set('TV Standard', 'PAL');
  await b.set('Bitrate Encoding', 'CBR');
  assert.equal((await a.state()).canUndo, false, 'b changed the settings since');
  const refused = await a.undo();
  assert.equal(refused.status, 400);
  assert.match(refused.error, /another tab has changed the settings/);
  assert.equal((await b.undo()).done, true);
  assert.equal((await a.undo()).done, true);
  assert.deepEqual(await settings(), start);
  assert.equal((await b.undo()).done, false, 'b has nothing left to undo');
  assert.equal((await a.redo()).done, true);
  assert.equal((await a.undo()).done, true);
});

test('the state asked for a target says which of its delivery\'s limits the settings break', async () => {
  const t = tab('delivery');
  const start = await settings();
  const standing = async (target) => {
    const r = await request({ path: `/api/state?target=${encodeURIComponent(target)}`, headers: auth() });
    assert.equal(r.status, 200, r.text);
    return JSON.parse(r.text).delivery;
  };
  const imported = await request({ method: 'POST', path: '/api/target', headers: { ...auth(), 'X-Panel-Tab': 'delivery' },
    body: JSON.stringify({ name: 'dvd-pal-4x3' }) });
  assert.equal(imported.status, 200, imported.text);
  assert.deepEqual(await standing('dvd-pal-4x3'), { target: 'dvd-pal-4x3', name: 'DVD-Video', broken: [] });
  assert.equal((await t.set('N Frames', '18')).status, 200);
  assert.equal((await t.set('Maximum Bitrate', '12')).status, 200);
  assert.deepEqual((await standing('dvd-pal-4x3')).broken, [
    { name: 'GOP length', detail: 'GOP of 18 pictures; DVD-Video PAL allows at most 15', edit: 'N Frames=15' },
    { name: 'video bit rate', detail: '12 000 000 bit/s; DVD-Video allows at most 9 800 000', edit: 'Maximum Bitrate=9.8' },
  ]);
  // A target without limits of its own has no standing; a state asked without one says nothing of it.
  assert.equal(await standing('atsc-sd'), null);
  assert.equal('delivery' in JSON.parse((await request({ headers: auth() })).text), false);
  for (let i = 0; i < 3; ++i) assert.equal((await t.undo()).done, true);
  assert.deepEqual(await settings(), start);
});

test('every target\'s own settings meet its delivery\'s limits', async () => {
  const start = await settings();
  const saved = (await request({ path: '/api/preset', headers: auth() })).text;
  const { targets } = JSON.parse((await request({ path: '/api/targets', headers: auth() })).text);
  for (const { name } of targets) {
    const imported = await request({ method: 'POST', path: '/api/target', headers: auth(), body: JSON.stringify({ name }) });
    assert.equal(imported.status, 200, imported.text);
    const { delivery } = JSON.parse((await request({ path: `/api/state?target=${name}`, headers: auth() })).text);
    assert.deepEqual(delivery?.broken ?? [], [], name);
  }
  assert.equal((await request({ method: 'POST', path: '/api/preset', headers: auth(), body: saved })).status, 200);
  assert.deepEqual((await settings()).bytes, start.bytes);
});

test('a folder preset is deleted by its name only: no other file of the folder, nothing outside it', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'panel-delete-'));
  const mine = join(folder, 'mine');
  const own = await startPanel(['--presets', (mkdirSync(mine), mine)]);
  const post = async (path, body) => {
    const r = await request({ method: 'POST', path, to: own, headers: { 'X-Panel-Token': own.token },
      body: JSON.stringify(body) });
    return { status: r.status, ...JSON.parse(r.text) };
  };
  try {
    for (const name of ['victim', 'a/b', 'Club PAL']) {
      assert.equal((await post('/api/presets', { name, description: '' })).status, 200);
    }
    // A preset beside the folder, and a file in it that is no preset.
    const preset = readFileSync(join(mine, 'victim.json'));
    writeFileSync(join(folder, 'victim.json'), preset);
    writeFileSync(join(mine, 'notes.json'), '{"todo": []}');
    for (const name of ['../victim', '..', 'notes', 'a_b', 'nobody']) {
      const r = await post('/api/presets/delete', { name });
      assert.equal(r.status, 400, name);
      assert.match(r.error, /^there is no preset named|^a preset's name/, name);
    }
    assert.deepEqual(readdirSync(folder).sort(), ['mine', 'victim.json']);
    assert.deepEqual(readdirSync(mine).sort(), ['Club PAL.json', 'a_b.json', 'notes.json', 'victim.json']);
    const done = await post('/api/presets/delete', { name: 'a/b' });
    assert.equal(done.status, 200);
    assert.deepEqual(done.presets.map((p) => p.name), ['Club PAL', 'victim']);
    assert.deepEqual(readdirSync(mine).sort(), ['Club PAL.json', 'notes.json', 'victim.json']);
  } finally {
    await own.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});

test('a tab name that is not plain text is refused', async () => {
  const r = await request({ method: 'POST', path: '/api/set', body: pal,
    headers: { ...auth(), 'X-Panel-Tab': 'a/b' } });
  assert.equal(r.status, 400, r.text);
});
