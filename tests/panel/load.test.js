// The panel under a crowd: connections that send nothing and clients that trickle
// a request a line at a time must not keep another client's edits waiting.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import { startPanel } from './panel.js';

// Keeps `count` connections open, opening a new one whenever the server closes one;
// a drip-fed one sends a request head a header line at a time and never ends it.
function crowd(port, count, dripMs) {
  const sockets = new Set();
  let dropped = 0;
  let stopped = false;
  const open = () => {
    if (stopped) return;
    const s = net.connect({ host: '127.0.0.1', port });
    sockets.add(s);
    let timer;
    if (dripMs) {
      s.on('connect', () => {
        s.write(`GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n`);
        let n = 0;
        timer = setInterval(() => s.write(`X-Drip-${n++}: x\r\n`), dripMs);
      });
    }
    s.on('error', () => {});
    s.on('close', () => { clearInterval(timer); if (!stopped) ++dropped; sockets.delete(s); setTimeout(open, 10); });
  };
  for (let i = 0; i < count; ++i) open();
  return () => { stopped = true; for (const s of sockets) s.destroy(); return dropped; };
}

// The bound is on what the crowd adds: a sanitizer's build takes longer over the
// edit itself, crowd or none.
test('with 200 idle and 20 drip-fed clients connected, an edit takes under 100 ms more than alone', async (t) => {
  const panel = await startPanel();
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const edit = (value) => new Promise((resolve, reject) => {
    const body = JSON.stringify({ key: 'TV Standard', value });
    const started = performance.now();
    const req = http.request({ host: '127.0.0.1', port: panel.port, method: 'POST', path: '/api/set',
      agent, timeout: 10000,
      headers: { 'X-Panel-Token': panel.token, 'Content-Type': 'application/json',
        'Content-Length': Buffer.byteLength(body) } }, (res) => {
      res.resume();
      res.on('end', () => resolve({ status: res.statusCode, ms: performance.now() - started }));
    });
    req.on('timeout', () => req.destroy(new Error('no answer in 10 s')));
    req.on('error', reject);
    req.end(body);
  });
  const edits = async (ms) => {
    const times = [];
    const until = performance.now() + ms;
    for (let i = 0; performance.now() < until; ++i) {
      const r = await edit(i % 2 ? 'NTSC' : 'PAL');
      assert.equal(r.status, 200);
      times.push(r.ms);
      await new Promise((r) => setTimeout(r, 50));
    }
    return Math.max(...times);
  };
  const alone = await edits(1000);
  const stopIdle = crowd(panel.port, 200, 0);
  const stopDrip = crowd(panel.port, 20, 100);
  try {
    // Long enough for the idle ones to be dropped and come back, and for the
    // drip-fed ones to run into their deadline.
    await new Promise((r) => setTimeout(r, 500));
    const crowded = await edits(7000);
    t.diagnostic(`slowest edit ${alone.toFixed(1)} ms alone, ${crowded.toFixed(1)} ms in the crowd`);
    assert.ok(crowded < alone + 100, `an edit took ${crowded.toFixed(1)} ms`);
    // Each would have held its thread for good: the request's deadline ends it.
    assert.ok(stopDrip() >= 20, 'a drip-fed request was never cut off');
  } finally {
    stopIdle();
    stopDrip();
    agent.destroy();
    await panel.stop();
  }
});

test('a thousand connections at once are all answered', async (t) => {
  const panel = await startPanel();
  try {
    const started = performance.now();
    const answers = await Promise.all(Array.from({ length: 1000 }, () => new Promise((resolve, reject) => {
      const req = http.request({ host: '127.0.0.1', port: panel.port, path: '/api/version',
        agent: false, timeout: 20000, headers: { 'X-Panel-Token': panel.token } }, (res) => {
        res.resume();
        res.on('end', () => resolve(res.statusCode));
      });
      req.on('timeout', () => req.destroy(new Error('no answer in 20 s')));
      req.on('error', reject);
      req.end();
    })));
    t.diagnostic(`all answered in ${(performance.now() - started).toFixed(0)} ms`);
    assert.ok(answers.every((s) => s === 200));
  } finally {
    await panel.stop();
  }
});
