// The panel in a real browser: Debian's chromium, headless, driven by playwright-core.
import { test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { spawnSync } from 'node:child_process';
import { program, startPanel } from './panel.js';

const targetsFolder = join(dirname(fileURLToPath(import.meta.url)), '../../tools/mpeg2-settings/targets');

let browser;
let panel;
let page;
before(async () => {
  // As root (in CI) chromium's sandbox cannot start.
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
});
after(async () => { await browser.close(); });

async function open(p) {
  const tab = await browser.newPage({ colorScheme: 'light' });
  const errors = [];
  tab.on('pageerror', (e) => errors.push(e.message));
  tab.errors = errors;
  await tab.goto(p.url);
  await tab.waitForSelector('body[data-ready=true]');
  return tab;
}

beforeEach(async () => {
  panel = await startPanel();
  page = await open(panel);
});
afterEach(async () => {
  assert.deepEqual(page.errors, [], 'the page threw');
  await page.close();
  assert.equal(await panel.stop(), 0);
});

async function state(p = panel) {
  const res = await fetch(`${p.base}api/state`, { headers: { 'X-Panel-Token': p.token } });
  assert.equal(res.status, 200);
  return res.json();
}

const control = (name) => page.getByLabel(name, { exact: true });
const row = (id) => page.locator(`#row-${id}`);

// Chooses a value in a list and applies the preview that follows.
async function choose(name, label, how = 'button') {
  await control(name).selectOption({ label });
  await page.locator('#preview').waitFor({ state: 'visible' });
  if (how === 'enter') await page.keyboard.press('Enter');
  else await page.getByRole('button', { name: 'Apply' }).click();
  await page.locator('#preview').waitFor({ state: 'hidden' });
}

test('switching TV Standard to PAL shows 576 in Frame Height and highlights it', async () => {
  assert.equal(await control('Frame Height [pixels]').inputValue(), '480');
  await choose('TV Standard', 'PAL');
  await assertEventually(async () => (await control('Frame Height [pixels]').inputValue()) === '576');
  assert.match(await row(2).getAttribute('class'), /\bmoved\b/);
  assert.match(await row(2).locator('.note').textContent(), /moved/);
  // The record's fields that the edit moved are marked.
  assert.equal(await page.locator('#record tr.moved[data-field="nFrames"]').count(), 1);
});

test('Bitrate is greyed with its reason under VBR and live after choosing CBR', async () => {
  const bitrate = page.getByLabel(/^Bitrate( \[Mbps\])?$/);
  assert.equal(await bitrate.isDisabled(), true);
  assert.match(await row(30).getAttribute('class'), /\binactive\b/);
  // The reason is the tool's, where it gives one.
  const reason = (await state()).properties.find((p) => p.id === 30).reason;
  assert.equal(await row(30).locator('.reason').textContent(), reason ?? 'does not apply now');
  assert.ok(await row(30).locator('.reason').isVisible());
  await choose('Bitrate Encoding', 'CBR', 'enter');
  await assertEventually(async () => !(await bitrate.isDisabled()));
  assert.doesNotMatch(await row(30).getAttribute('class'), /\binactive\b/);
  assert.equal(await row(30).locator('.reason').textContent(), '');
});

test('a preview lists the changes and leaves the record unchanged until Apply', async () => {
  const start = await state();
  await control('TV Standard').selectOption({ label: 'PAL' });
  const preview = page.locator('#preview');
  await preview.waitFor({ state: 'visible' });
  const listed = await preview.locator('tbody tr').allTextContents();
  assert.ok(listed.some((t) => /Frame Height.*480 → 576/.test(t)), listed.join('\n'));
  assert.equal((await state()).record.bytes, start.record.bytes);
  assert.equal(await control('Frame Height [pixels]').inputValue(), '480');

  // Escape drops it: the list shows the value the plug-in still has.
  await page.keyboard.press('Escape');
  await preview.waitFor({ state: 'hidden' });
  assert.equal(await control('TV Standard').inputValue(), '0');
  assert.equal((await state()).record.bytes, start.record.bytes);

  await choose('TV Standard', 'PAL');
  assert.notEqual((await state()).record.bytes, start.record.bytes);
});

test('a number field is previewed too, and a switch applies at once', async () => {
  const quality = control('Quality');
  await quality.fill('2.5');
  await quality.press('Enter');
  await page.locator('#preview').waitFor({ state: 'visible' });
  assert.notEqual((await state()).properties.find((p) => p.id === 5).value, 2.5);
  await page.getByRole('button', { name: 'Apply' }).click();
  await assertEventually(async () => (await state()).properties.find((p) => p.id === 5).value === 2.5);

  await control('Automatic GOP placement').check();
  await assertEventually(async () => (await state()).properties.find((p) => p.id === 476).value === true);
  assert.equal(await page.locator('#preview').isVisible(), false);
});

test('undo and redo restore the exact earlier states', async () => {
  const s0 = await state();
  await choose('TV Standard', 'PAL');
  await assertEventually(async () => (await control('Frame Height [pixels]').inputValue()) === '576');
  await choose('Profile', '4:2:2');
  const s2 = await state();

  await page.getByRole('button', { name: 'Undo' }).click();
  await page.getByRole('button', { name: 'Undo' }).click();
  await assertEventually(async () => (await control('Frame Height [pixels]').inputValue()) === '480');
  let now = await state();
  assert.equal(now.record.bytes, s0.record.bytes);
  assert.deepEqual(now.properties, s0.properties);
  assert.equal(await page.getByRole('button', { name: 'Undo' }).isDisabled(), true);

  await page.locator('body').press('Control+Shift+Z');
  await page.locator('body').press('Control+Shift+Z');
  await assertEventually(async () => (await state()).record.bytes === s2.record.bytes);
  now = await state();
  assert.deepEqual(now.properties, s2.properties);
  await assertEventually(async () => (await control('Profile').inputValue()) === '7');

  await page.locator('body').press('Control+Z');
  await assertEventually(async () => (await control('Profile').inputValue()) === '4');
});

test('a preset downloaded and opened in a fresh panel gives the same state', async () => {
  await choose('TV Standard', 'PAL');
  await choose('Bitrate Encoding', 'CBR');
  await choose('N Frames', '6');
  const saved = await state();
  const folder = await mkdtemp(join(tmpdir(), 'panel-preset-'));
  try {
    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Save preset' }).click();
    const file = join(folder, (await download).suggestedFilename());
    await (await download).saveAs(file);

    const fresh = await startPanel();
    const tab = await open(fresh);
    try {
      assert.notEqual((await state(fresh)).record.bytes, saved.record.bytes);
      await tab.locator('#preset-file').setInputFiles(file);
      await assertEventually(async () => (await state(fresh)).record.bytes === saved.record.bytes);
      assert.deepEqual((await state(fresh)).properties, saved.properties);
      await assertEventually(async () => (await tab.getByLabel('TV Standard', { exact: true }).inputValue()) === '1');
      // The import is undone like an edit.
      await tab.getByRole('button', { name: 'Undo' }).click();
      await assertEventually(async () => (await state(fresh)).record.bytes !== saved.record.bytes);
      assert.deepEqual(tab.errors, []);
    } finally {
      await tab.close();
      await fresh.stop();
    }
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
});

test('opening a preset names the values the plug-in did not keep', async () => {
  const preset = JSON.parse(await (await fetch(`${panel.base}api/preset`, { headers: { 'X-Panel-Token': panel.token } })).text());
  preset.properties.find((p) => p.id === 32).value = 2;  // not among the TV standards
  const folder = await mkdtemp(join(tmpdir(), 'panel-odd-'));
  try {
    const file = join(folder, 'odd.json');
    await writeFile(file, JSON.stringify(preset));
    await page.locator('#preset-file').setInputFiles(file);
    await assertEventually(async () => /1 value not kept: TV Standard/.test(await page.locator('#status').textContent()));
    // The rows follow once the page has read the new state.
    await assertEventually(async () => /not kept: value 2 .*the plug-in gives NTSC/.test(await row(32).locator('.note').textContent()));
    assert.match(await row(32).getAttribute('class'), /\bmoved\b/);
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
});

test('the GOP picture for N = 12, M = 3', async () => {
  await choose('N Frames', '12');
  await assertEventually(async () => (await page.locator('#gop-text').textContent()).startsWith('N 12 · M 3'));
  const types = await page.locator('#gop svg g[data-type]').evaluateAll((gs) => gs.map((g) => g.dataset.type));
  assert.deepEqual(types.join(' '), 'I B B P B B P B B P B B');
  assert.match(await page.locator('#gop svg').getAttribute('aria-label'), /GOP of 12/);
});

test('two tabs on one panel see the same settings', async () => {
  const other = await open(panel);
  try {
    await choose('TV Standard', 'PAL');
    await assertEventually(async () => (await other.getByLabel('Frame Height [pixels]', { exact: true }).inputValue()) === '576');
    assert.equal(await other.getByLabel('TV Standard', { exact: true }).inputValue(), '1');
  } finally {
    await other.close();
  }
});

test('picking a target imports it like --target, undoably', async () => {
  const file = JSON.parse(await readFile(join(targetsFolder, 'dvd-pal-4x3.json'), 'utf8'));
  const valueOf = (id) => file.properties.find((p) => p.id === id).value;
  // The picker lists the tool's own targets, by title.
  const listed = JSON.parse(spawnSync(program, ['targets', '--json'], { encoding: 'utf8' }).stdout).targets;
  const picker = page.getByLabel('Target', { exact: true });
  assert.deepEqual(await picker.locator('option:not([value=""])').allTextContents(), listed.map((t) => t.title));
  const start = await state();

  await picker.selectOption({ label: file.name });
  await assertEventually(async () => (await control('Frame Height [pixels]').inputValue()) === '576');
  assert.equal(Number(await control('Target Bitrate [Mbps]').inputValue()), valueOf(10));
  assert.equal(Number(await control('Maximum Bitrate [Mbps]').inputValue()), valueOf(9));
  assert.match(await row(2).getAttribute('class'), /\bmoved\b/);
  assert.match(await page.locator('#status').textContent(), new RegExp(file.name));
  const now = await state();
  assert.equal(now.last.target, 'dvd-pal-4x3');
  assert.equal(now.properties.find((p) => p.id === 2).value, 576);

  await page.getByRole('button', { name: 'Undo' }).click();
  await assertEventually(async () => (await control('Frame Height [pixels]').inputValue()) === '480');
  assert.equal((await state()).record.bytes, start.record.bytes);
});

async function assertEventually(check, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) assert.fail(`not true within ${ms} ms: ${check}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const exportBuilt = spawnSync(program, ['--help'], { encoding: 'utf8' }).stdout.includes('\n  export');
test('export encodes with progress, gives the verify verdict and offers the stream',
  { skip: !exportBuilt && 'built without the export' }, async () => {
  await choose('TV Standard', 'PAL');
  await page.getByLabel('Frames', { exact: true }).fill('12');
  await page.getByRole('button', { name: 'Encode test pattern' }).click();
  await finishedExport(page, 12);
  const bytes = await downloadedStream(page);
  // An MPEG-2 elementary stream starts with a sequence header of the PAL size.
  assert.equal(bytes.subarray(0, 4).toString('hex'), '000001b3');
  assert.equal((bytes[4] << 4) | (bytes[5] >> 4), 720);
  assert.equal(((bytes[5] & 15) << 8) | bytes[6], 576);
});

// Waits for the verdict; the bar and its count stand at every picture.
async function finishedExport(tab, frames) {
  await assertEventually(async () => /verify: /.test(await tab.locator('#export-state').textContent()), 60000);
  assert.equal(await tab.locator('#export-state').textContent(), 'verify: passed',
    await tab.locator('#export-log').textContent());
  const bar = tab.locator('#export-progress');
  assert.equal(await bar.getAttribute('max'), String(frames));
  assert.equal(await bar.evaluate((b) => b.position), 1);
  assert.equal(await tab.locator('#export-count').textContent(), `${frames} / ${frames} pictures (100 %)`);
  assert.match(await tab.locator('#export-log').textContent(), /Wrote \d+ frames .* to export\.m2v/);
}

async function downloadedStream(tab) {
  const download = tab.waitForEvent('download');
  await tab.getByRole('button', { name: 'Download stream' }).click();
  const chunks = [];
  for await (const c of await (await download).createReadStream()) chunks.push(c);
  return Buffer.concat(chunks);
}

const ffmpeg = spawnSync('ffmpeg', ['-version']).status === 0;
test('export of the input named on the panel\'s command line, known by its base name',
  { skip: (!exportBuilt && 'built without the export') || (!ffmpeg && 'no ffmpeg program') }, async () => {
  const folder = await mkdtemp(join(tmpdir(), 'panel-input-'));
  const clip = join(folder, 'clip.mp4');
  const made = spawnSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=25',
    '-t', '1', '-pix_fmt', 'yuv420p', clip], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const withInput = await startPanel(['--input', clip]);
  const tab = await open(withInput);
  try {
    assert.equal(await tab.locator('#export-input').textContent(), 'Input: clip.mp4');
    await tab.getByLabel('Frames', { exact: true }).fill('8');
    await tab.getByRole('button', { name: 'Encode clip.mp4' }).click();
    await finishedExport(tab, 8);
    // Nothing the page was told names the folder the clip is in.
    assert.ok(!(await tab.content()).includes(folder), 'the page shows a path of this machine');
    const status = await (await fetch(`${withInput.base}api/export`, { headers: { 'X-Panel-Token': withInput.token } })).text();
    assert.ok(!status.includes(folder), status);
    const bytes = await downloadedStream(tab);
    // The clip, converted to the record's frame size (720 x 480 by default).
    assert.equal(bytes.subarray(0, 4).toString('hex'), '000001b3');
    assert.equal((bytes[4] << 4) | (bytes[5] >> 4), 720);
    assert.equal(((bytes[5] & 15) << 8) | bytes[6], 480);
    assert.deepEqual(tab.errors, []);
  } finally {
    await tab.close();
    await withInput.stop();
    await rm(folder, { recursive: true, force: true });
  }
});

test('a property\'s description shows on focus and is its control\'s description', async () => {
  const description = (await state()).properties.find((p) => p.id === 32).description;
  assert.ok(description.length > 0);
  await control('TV Standard').focus();
  await assertEventually(async () => page.locator('#desc-32').isVisible());
  assert.ok((await page.locator('#desc-32').textContent()).startsWith(description));
  const described = await control('TV Standard').getAttribute('aria-describedby');
  assert.match(described, /\bdesc-32\b/);
  assert.equal(await control('TV Standard').getAttribute('title'), description);
});
