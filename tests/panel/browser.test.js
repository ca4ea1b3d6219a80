// The panel in a real browser: Debian's chromium, headless, driven by playwright-core.
import { test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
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
const valueOf = async (id, p = panel) => (await state(p)).properties.find((q) => q.id === id).value;

// Chooses a value in a list; it applies at once.
async function choose(name, label, tab = page) {
  const before = (await state()).version;
  await tab.getByLabel(name, { exact: true }).selectOption({ label });
  await assertEventually(async () => (await state()).version !== before);
  await shown(tab);
}

// Until the page shows the server's latest state.
async function shown(tab = page, p = panel) {
  const { version } = await state(p);
  await tab.waitForFunction((v) => document.body.dataset.version === String(v), version);
}

// Types a number and presses Enter, which applies it.
async function typeNumber(name, text) {
  await control(name).fill(text);
  await control(name).press('Enter');
}

const inViewport = (locator) => locator.evaluate((e) => {
  const r = e.getBoundingClientRect();
  return r.top >= 0 && r.bottom <= innerHeight && r.height > 0;
});

test('choosing PAL applies at once: 576 in Frame Height, marked, listed by TV Standard with Undo', async () => {
  assert.equal(await control('Frame Height').inputValue(), '480');
  await choose('TV Standard', 'PAL');
  assert.equal(await valueOf(32), 1);
  assert.equal(await control('Frame Height').inputValue(), '576');
  assert.match(await row(2).getAttribute('class'), /\bmoved\b/);
  assert.match(await row(2).locator('.note').textContent(), /moved/);
  // The line sits right under the control touched, in view, the edit itself first.
  const changes = page.locator('#row-32 + #changes');
  assert.ok(await inViewport(changes));
  const text = await changes.locator('.what').textContent();
  assert.match(text, /^changed: TV Standard NTSC → PAL, .*Frame Height 480 → 576/);
  assert.match(text, /Frame Rate 29\.97 → 25/);
  // The record's fields that the edit moved are marked.
  assert.equal(await page.locator('#record tr.moved[data-field="nFrames"]').count(), 1);
  await changes.getByRole('button', { name: 'Undo' }).click();
  await assertEventually(async () => (await control('Frame Height').inputValue()) === '480');
  assert.equal(await valueOf(32), 0);
});

test('CBR brings Bitrate back from grey; greying alone is listed but not marked moved', async () => {
  const bitrate = control('Bitrate');
  assert.equal(await bitrate.isDisabled(), true);
  assert.match(await row(30).getAttribute('class'), /\binactive\b/);
  const reason = (await state()).properties.find((p) => p.id === 30).reason;
  assert.equal(await row(30).locator('.reason').textContent(), reason);
  // The greyed control takes no focus; its reason does, so Tab reaches why.
  await row(86).locator('.peek').focus();
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'reason-30');

  await choose('Bitrate Encoding', 'CBR');
  assert.equal(await bitrate.isDisabled(), false);
  assert.doesNotMatch(await row(30).getAttribute('class'), /\binactive\b/);
  assert.equal(await row(30).locator('.reason').textContent(), '');
  assert.match(await page.locator('#changes .what').textContent(), /Minimum Frame Percentage now applies/);
  assert.doesNotMatch(await row(448).getAttribute('class'), /\bmoved\b/);
});

test('a property that never applies shows its value and why, with no control', async () => {
  assert.equal(await row(92).locator('select, input').count(), 0);
  assert.equal(await row(92).locator('output').textContent(), 'Drop Frame');
  assert.match(await row(92).locator('.reason').textContent(), /^never applies/);
});

test('edits in a row all land: a choice then another, a number then another', async () => {
  await choose('TV Standard', 'PAL');
  await choose('Bitrate Encoding', 'CBR');
  assert.equal(await control('TV Standard').inputValue(), '1');
  assert.equal(await valueOf(32), 1);
  assert.equal(await valueOf(2), 576);
  await choose('Bitrate Encoding', 'VBR, 1 Pass');
  await typeNumber('Maximum Bitrate', '9');
  await typeNumber('Target Bitrate', '7');
  await assertEventually(async () => (await valueOf(10)) === 7);
  assert.equal(await valueOf(9), 9);
  // A number also applies when the field is left.
  await control('Quality').fill('2.5');
  await control('Quality').press('Tab');
  await assertEventually(async () => (await valueOf(5)) === 2.5, 5000, async () => [await page.locator('#status').textContent(), await page.locator('#error-5').textContent(), await control('Quality').inputValue()]);
});

test('Ctrl+Z in a field takes back the typing there; with nothing to undo the page says so', async () => {
  await choose('TV Standard', 'PAL');
  const field = control('Target Bitrate');
  await field.fill('7');
  await field.press('Control+Z');
  assert.equal(await valueOf(32), 1, 'the edit before was undone');
  assert.notEqual(await page.locator('#status').textContent(), 'undone');
  await page.locator('body').press('Control+Z');
  await assertEventually(async () => (await valueOf(32)) === 0);
  await assertEventually(async () => (await page.locator('#status').textContent()).startsWith('undone'));
  await page.locator('body').press('Control+Z');
  await assertEventually(async () => (await page.locator('#status').textContent()) === 'nothing to undo');
});

test('a refused value is explained beside its control, marked invalid, and put back', async () => {
  const cases = [
    { name: 'Frame Width', id: 1, typed: '9999', shown: '720', why: /9999 .*16 to 720/ },
    { name: 'Frame Width', id: 1, typed: '-5', shown: '720', why: /-5 .*16 pixels is the least it takes/ },
    { name: 'Quality', id: 5, typed: '7', shown: '3.8', why: /7 .*1 to 5/ },
  ];
  for (const c of cases) {
    await typeNumber(c.name, c.typed);
    const error = page.locator(`#error-${c.id}`);
    // The previous case's refusal may still be shown until this one arrives.
    await assertEventually(async () => c.why.test(await error.textContent()), 5000,
      async () => await error.textContent());
    assert.match(await error.textContent(), c.why);
    assert.doesNotMatch(await error.textContent(), /^property \d/);
    assert.equal(await control(c.name).getAttribute('aria-invalid'), 'true');
    assert.match(await control(c.name).getAttribute('aria-describedby'), new RegExp(`\\berror-${c.id}\\b`));
    assert.equal(await control(c.name).inputValue(), c.shown);
    assert.equal(await page.locator('#status').textContent(), '');
  }
  // The next accepted edit clears them.
  await choose('TV Standard', 'PAL');
  assert.equal(await page.locator('#error-1').textContent(), '');
  assert.equal(await control('Frame Width').getAttribute('aria-invalid'), null);
});

test('with the panel gone an edit says so beside the control and shows the plug-in\'s last value', async () => {
  assert.equal(await panel.stop(), 0);
  await control('TV Standard').selectOption({ label: 'PAL' });
  await assertEventually(async () => /does not answer/.test(await page.locator('#error-32').textContent()));
  assert.equal(await control('TV Standard').inputValue(), '0');
});

test('the page without its token tells the user which address to open', async () => {
  const bare = await browser.newPage();
  await bare.goto(panel.base);
  assert.match(await bare.locator('#status').textContent(), /address that mpeg2-settings panel printed/);
  assert.equal(await bare.locator('#properties .row').count(), 0);
  await bare.close();
});

test('what would change? lists what applying would move, in view, and applies nothing', async () => {
  const start = await state();
  await row(315).getByRole('button', { name: 'What would change?' }).click();
  const peek = page.locator('#row-315 + #peek');
  await peek.getByLabel(/If Profile were/).selectOption({ label: 'High' });
  await assertEventually(async () => (await peek.locator('li').count()) > 3);
  assert.ok(await inViewport(peek));
  const peeked = await peek.locator('li').allTextContents();
  assert.equal(peeked[0], 'Profile Main → High');
  assert.ok(peeked.includes('Maximum Bitrate up to 20'), peeked.join('\n'));
  assert.equal((await state()).version, start.version);
  assert.equal((await state()).record.bytes, start.record.bytes);

  await peek.getByRole('button', { name: 'Apply this choice' }).click();
  await assertEventually(async () => (await valueOf(315)) === 1);
  await page.waitForSelector('#changes');
  assert.equal(await page.locator('#changes .what').textContent(), `changed: ${peeked.join(', ')}`);

  // Deep in a folded group too, the peek opens by its list, in view.
  await page.getByRole('button', { name: 'Advanced Settings' }).click();
  await row(417).getByRole('button', { name: 'What would change?' }).click();
  await page.locator('#peek-choice').selectOption({ label: '9 Bits' });
  await assertEventually(async () => /Intra DC Precision/.test(await page.locator('#peek li').first().textContent()));
  assert.ok(await inViewport(page.locator('#row-417 + #peek')));
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#peek').isVisible(), false);
  assert.equal(await valueOf(417), 2);
});

// Every choice of every list, from several starting points (one in a quick run):
// the preview answers what the set that follows moves, to the last aspect.
test('the preview of every choice equals what applying it moves', async () => {
  const post = async (path, body) => {
    const res = await fetch(`${panel.base}api/${path}`, { method: 'POST', body: JSON.stringify(body),
      headers: { 'X-Panel-Token': panel.token, 'Content-Type': 'application/json' } });
    return { status: res.status, body: await res.json() };
  };
  const starts = [[], [['32', 'PAL']], [['315', 'High'], ['316', 'High']], [['86', 'CBR'], ['3', '23.976']]]
    .slice(0, process.env.PANEL_QUICK === '1' ? 1 : undefined);
  let compared = 0;
  for (const edits of starts) {
    await post('reset', {});
    for (const [key, value] of edits) assert.equal((await post('set', { key, value })).status, 200);
    const props = (await state()).properties.filter((p) => (p.class === 'enum' || p.class === 'enumlong') && p.applies);
    for (const p of props) {
      for (const choice of p.choices) {
        const value = p.class === 'enum' ? choice.label : String(choice);
        const seen = await post('preview', { key: String(p.id), value });
        const done = await post('set', { key: String(p.id), value });
        assert.equal(seen.status, done.status, `${p.name} = ${value}`);
        assert.deepEqual(seen.body, done.body, `${p.name} = ${value} after ${JSON.stringify(edits)}`);
        if (done.status === 200) await post('undo', {});
        ++compared;
      }
    }
  }
  assert.ok(compared > 100);
});

test('find hides the rest; groups fold, Advanced folded at first', async () => {
  assert.equal(await row(417).isVisible(), false);
  assert.equal(await page.getByRole('button', { name: 'Advanced Settings' }).getAttribute('aria-expanded'), 'false');
  const cases = [
    { words: 'bitrate', shown: [30, 11, 10, 9, 86] },
    { words: 'kPropIntraDC', shown: [417] },
    { words: 'motion estimation', shown: [5] },
  ];
  for (const c of cases) {
    await page.getByLabel('Find').fill(c.words);
    const visible = await page.locator('#properties .row:visible').evaluateAll((rs) => rs.map((r) => Number(r.dataset.id)));
    assert.deepEqual(visible.sort(), [...c.shown].sort(), c.words);
  }
  await page.getByLabel('Find').fill('no such setting anywhere');
  assert.ok(await page.locator('#no-match').isVisible());
  await page.getByLabel('Find').fill('');
  await page.getByRole('button', { name: 'Basic Video Settings' }).click();
  assert.equal(await row(32).isVisible(), false);
  await page.getByRole('link', { name: 'Basic Video Settings' }).click();
  assert.equal(await row(32).isVisible(), true);
});

test('reset: one property back to its default, or all of them, each one undo step', async () => {
  await choose('TV Standard', 'PAL');
  await choose('Bitrate Encoding', 'CBR');
  await row(32).getByRole('button', { name: /Reset TV Standard to its default, NTSC/ }).click();
  await assertEventually(async () => (await valueOf(32)) === 0);
  assert.equal(await valueOf(86), 0);
  await choose('TV Standard', 'PAL');
  const edited = await state();
  await page.getByRole('button', { name: 'Reset all' }).click();
  await assertEventually(async () => (await valueOf(86)) === 1);
  await shown();
  assert.equal(await valueOf(32), 0);
  assert.match(await page.locator('#status').textContent(), /every setting back to its default/);
  await page.locator('header').getByRole('button', { name: 'Undo' }).click();
  await assertEventually(async () => (await state()).record.bytes === edited.record.bytes);
});

test('the summary says what the stream will be, and how it stands against the target', async () => {
  const summary = page.locator('#summary');
  assert.match(await summary.textContent(), /Main@Main.*720 × 480, 29\.97 fps.*interlaced, upper field first.*4:3 display.*VBR 6 Mbit\/s, max 8.*45\.0 MB\/min/);
  await choose('TV Standard', 'PAL');
  assert.match(await summary.textContent(), /720 × 576, 25 fps/);
  const picker = page.getByLabel('Target', { exact: true });
  await picker.selectOption({ label: 'DVD-Video, PAL 16:9' });
  await assertEventually(async () => /DVD-Video, PAL 16:9$/.test(await page.locator('#summary-target').textContent()));
  assert.match(await summary.textContent(), /16:9 display/);
  assert.equal(await picker.inputValue(), 'dvd-pal-16x9');
  await typeNumber('Target Bitrate', '5');
  await assertEventually(async () => /DVD-Video, PAL 16:9; changed: Target Bitrate$/.test(await page.locator('#summary-target').textContent()));
  // Always in view, scrolled to the bottom too.
  await page.locator('#record-box').scrollIntoViewIfNeeded();
  assert.ok(await inViewport(summary));
});

test('the summary says when the settings break a limit of the target\'s delivery', async () => {
  const limits = page.locator('#summary-limits');
  await page.getByLabel('Target', { exact: true }).selectOption('dvd-pal-4x3');
  await assertEventually(async () => (await control('Frame Height').inputValue()) === '576');
  assert.equal(await limits.textContent(), '');
  await choose('N Frames', '18');
  await assertEventually(async () => (await limits.textContent()) ===
    'breaks a limit of DVD-Video: GOP of 18 pictures; DVD-Video PAL allows at most 15');
  await choose('N Frames', '15');
  await assertEventually(async () => (await limits.textContent()) === '');
});

test('a named preset is kept in the browser, survives a reload, and opens', async () => {
  await choose('TV Standard', 'PAL');
  await page.getByRole('button', { name: 'Save as…' }).click();
  await page.getByLabel('Name').fill('My PAL');
  await page.getByLabel('Description').fill('PAL for the club');
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await assertEventually(async () => /saved the preset “My PAL”/.test(await page.locator('#status').textContent()));
  await page.locator('#changes').getByRole('button', { name: 'Undo' }).click();
  await assertEventually(async () => (await valueOf(32)) === 0);
  await page.reload();
  await page.waitForSelector('body[data-ready=true]');
  const mine = page.getByLabel('My presets');
  assert.deepEqual(await mine.locator('option:not([value=""])').allTextContents(), ['My PAL']);
  assert.equal(await mine.locator('option[value="My PAL"]').getAttribute('title'), 'PAL for the club');
  await mine.selectOption('My PAL');
  await assertEventually(async () => (await valueOf(32)) === 1);
  await shown();
  assert.match(await page.locator('#status').textContent(), /opened the preset “My PAL”/);
  await page.evaluate(() => localStorage.clear());
});

test('with --presets DIR the named presets are files in DIR, named from the preset, and open by name', async () => {
  const folder = await mkdtemp(join(tmpdir(), 'panel-presets-'));
  const inFolder = await startPanel(['--presets', join(folder, 'mine')]).catch((e) => e);
  assert.ok(inFolder instanceof Error, 'a folder that is not there is refused');
  await mkdir(join(folder, 'mine'));
  const first = await startPanel(['--presets', join(folder, 'mine')]);
  const tab = await open(first);
  try {
    await tab.getByLabel('TV Standard', { exact: true }).selectOption({ label: 'PAL' });
    await shown(tab, first);
    await tab.keyboard.press('Control+S');
    assert.match(await tab.locator('#save-where').textContent(), /presets folder/);
    await tab.getByLabel('Name').fill('../Club PAL');
    await tab.getByRole('button', { name: 'Save', exact: true }).click();
    await assertEventually(async () => /saved the preset/.test(await tab.locator('#status').textContent()));
    assert.deepEqual(await readdir(folder), ['mine']);
    const [file] = await readdir(join(folder, 'mine'));
    assert.equal(file, '___Club PAL.json');
    assert.equal(JSON.parse(await readFile(join(folder, 'mine', file), 'utf8')).name, '../Club PAL');
  } finally {
    await tab.close();
    await first.stop();
  }
  const second = await startPanel(['--presets', join(folder, 'mine')]);
  const again = await open(second);
  try {
    const mine = again.getByLabel('My presets');
    assert.deepEqual(await mine.locator('option:not([value=""])').allTextContents(), ['../Club PAL']);
    await mine.selectOption('../Club PAL');
    await assertEventually(async () => (await valueOf(32, second)) === 1);
    assert.deepEqual(again.errors, []);
  } finally {
    await again.close();
    await second.stop();
    await rm(folder, { recursive: true, force: true });
  }
});

test('a folder preset is deleted after asking, and the list follows', async () => {
  const folder = await mkdtemp(join(tmpdir(), 'panel-presets-'));
  const own = await startPanel(['--presets', folder]);
  for (const name of ['Keep me', 'Old PAL']) {
    const r = await fetch(`${own.base}api/presets`, { method: 'POST',
      headers: { 'X-Panel-Token': own.token, 'Content-Type': 'application/json' }, body: JSON.stringify({ name, description: '' }) });
    assert.equal(r.status, 200);
  }
  const tab = await open(own);
  try {
    const mine = tab.getByLabel('My presets');
    const listed = () => mine.locator('option:not([value=""])').allTextContents();
    assert.deepEqual(await listed(), ['Keep me', 'Old PAL']);
    await mine.selectOption('Old PAL');
    const dialog = tab.locator('#delete-dialog');
    await tab.locator('header').getByRole('button', { name: 'Delete' }).click();
    assert.equal(await dialog.locator('#delete-question').textContent(), 'Delete the preset “Old PAL” in the panel\'s presets folder?');
    await dialog.getByRole('button', { name: 'Keep it' }).click();
    assert.deepEqual((await readdir(folder)).sort(), ['Keep me.json', 'Old PAL.json']);
    await tab.locator('header').getByRole('button', { name: 'Delete' }).click();
    await dialog.getByRole('button', { name: 'Delete' }).click();
    await assertEventually(async () => /deleted the preset “Old PAL”/.test(await tab.locator('#status').textContent()));
    assert.deepEqual(await readdir(folder), ['Keep me.json']);
    assert.deepEqual(await listed(), ['Keep me']);
    assert.deepEqual(tab.errors, []);
  } finally {
    await tab.close();
    await own.stop();
    await rm(folder, { recursive: true, force: true });
  }
});

// Every control, focused as Tab would reach it, is what sits at its own centre: no
// pinned list, popover or header covers it; and no two rows overlap.
for (const [width, scheme] of [[800, 'dark'], [1280, 'light']]) {
  test(`at ${width} px (${scheme}) nothing covers a control, and the pictures' labels stay apart and legible`, async () => {
    const tab = await browser.newPage({ viewport: { width, height: 900 }, colorScheme: scheme });
    await tab.goto(panel.url);
    await tab.waitForSelector('body[data-ready=true]');
    await tab.getByRole('button', { name: 'Advanced Settings' }).click();
    const covered = await tab.evaluate(async () => {
      const bad = [];
      for (const c of document.querySelectorAll('#properties .row select, #properties .row input')) {
        c.focus();
        // A greyed control takes no focus; it is brought into view as its reason is.
        if (document.activeElement !== c) c.closest('.row').querySelector('.reason').focus();
        await new Promise(requestAnimationFrame);
        const r = c.getBoundingClientRect();
        const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        if (at !== c && !c.contains(at)) bad.push(`${c.id} under ${at?.id || at?.className || at?.tagName}`);
      }
      const boxes = [...document.querySelectorAll('#properties .row')].map((e) => e.getBoundingClientRect());
      for (let i = 1; i < boxes.length; ++i) {
        if (boxes[i].top < boxes[i - 1].bottom - 1) bad.push(`row ${i} overlaps the row before`);
      }
      const labels = [...document.querySelectorAll('#rates text')].map((t) => t.getBoundingClientRect());
      for (let i = 0; i < labels.length; ++i) {
        for (let j = i + 1; j < labels.length; ++j) {
          const a = labels[i], b = labels[j];
          if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) bad.push(`rate labels ${i} and ${j} overlap`);
        }
      }
      for (const t of document.querySelectorAll('#gop text, #rates text')) {
        if (t.getBoundingClientRect().height < 11) bad.push(`picture text ${t.textContent} is too small`);
      }
      return bad;
    });
    assert.deepEqual(covered, []);
    const [bg, fg] = await tab.evaluate(() => [getComputedStyle(document.body).backgroundColor, getComputedStyle(document.body).color]);
    const lightness = (c) => c.match(/\d+/g).slice(0, 3).reduce((a, b) => a + Number(b), 0);
    assert.equal(lightness(bg) < lightness(fg), scheme === 'dark', `${bg} on ${fg}`);
    if (process.env.PANEL_SCREENSHOT && width === 1280) {
      await tab.getByLabel('TV Standard', { exact: true }).selectOption({ label: 'PAL' });
      await tab.waitForSelector('#changes');
      await tab.evaluate(() => scrollTo(0, 0));
      await tab.screenshot({ path: process.env.PANEL_SCREENSHOT, animations: 'disabled' });
    }
    await tab.close();
  });
}

test('undo and redo restore the exact earlier states', async () => {
  const s0 = await state();
  await choose('TV Standard', 'PAL');
  await choose('Profile', '4:2:2');
  const s2 = await state();
  const undo = page.locator('header').getByRole('button', { name: 'Undo' });
  await undo.click();
  await undo.click();
  await assertEventually(async () => (await control('Frame Height').inputValue()) === '480');
  let now = await state();
  assert.equal(now.record.bytes, s0.record.bytes);
  assert.deepEqual(now.properties, s0.properties);
  assert.equal(await undo.isDisabled(), true);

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
    await page.getByRole('button', { name: 'Download', exact: true }).click();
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
      await tab.locator('header').getByRole('button', { name: 'Undo' }).click();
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
    await assertEventually(async () => /1 value not kept: TV Standard \(/.test(await page.locator('#status').textContent()));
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
    await assertEventually(async () => (await other.getByLabel('Frame Height', { exact: true }).inputValue()) === '576');
    assert.equal(await other.getByLabel('TV Standard', { exact: true }).inputValue(), '1');
    // The other tab says what changed there, and marks it as its own edits are.
    assert.match(await other.locator('#status').textContent(), /^another tab changed: TV Standard NTSC → PAL, .*Frame Height 480 → 576/);
    assert.match(await other.locator('#row-2').getAttribute('class'), /\bmoved\b/);
  } finally {
    await other.close();
  }
});

test('seven tabs of one browser share one event stream: the last hears the first, and every tab\'s edit answers', async () => {
  // One context: the browser's limit of 6 connections to a site is per context.
  const context = await browser.newContext();
  const tabs = [];
  try {
    for (let i = 0; i < 7; ++i) {
      const tab = await context.newPage();
      tab.errors = [];
      tab.on('pageerror', (e) => tab.errors.push(e.message));
      await tab.goto(panel.url);
      await tab.waitForSelector('body[data-ready=true]', { timeout: 10000 });
      tabs.push(tab);
    }
    const height = (tab) => tab.getByLabel('Frame Height', { exact: true });
    await tabs[0].getByLabel('TV Standard', { exact: true }).selectOption({ label: 'PAL' });
    await assertEventually(async () => (await height(tabs[6]).inputValue()) === '576');
    for (const [i, tab] of tabs.entries()) {
      const value = String(480 - 16 * (i + 1));
      // The last tab's edit first, so that showing it does not land amid this typing.
      await shown(tab);
      await height(tab).fill(value);
      await height(tab).press('Enter');
      await assertEventually(async () => (await valueOf(2)) === Number(value), 5000, () => `tab ${i + 1}`);
    }
    // Each tab shows the last one's edit.
    for (const tab of tabs) await shown(tab);
    for (const tab of tabs) assert.equal(await height(tab).inputValue(), '368');
    // The tab holding the stream closes; another takes it over.
    await tabs.shift().close();
    await tabs[0].getByLabel('TV Standard', { exact: true }).selectOption({ label: 'NTSC' });
    await assertEventually(async () => (await height(tabs[5]).inputValue()) === '480');
    for (const tab of tabs) assert.deepEqual(tab.errors, []);
  } finally {
    await context.close();
  }
});

test('another tab\'s change to a field being typed in neither takes nor joins the typing', async () => {
  const other = await open(panel);
  try {
    const width = control('Frame Width');
    const held = page.locator('#held-1');
    // typed: what A types before B's change lands (null: A has only clicked into the
    // field); then: the rest, and the key that ends it.
    const cases = [
      { typed: '40', theirs: '384', rest: '0', key: 'Enter', applied: 400 },
      { typed: '60', theirs: '512', rest: '', key: 'Escape', applied: 512 },
      // The typing ends where the field began, so the browser itself sees no change.
      { typed: '5', theirs: '640', rest: '12', key: 'Enter', applied: 512 },
      { typed: '5', theirs: '640', rest: '12', key: 'Tab', applied: 512 },
      { typed: null, theirs: '384', rest: '400', key: 'Enter', applied: 400 },
    ];
    for (const c of cases) {
      const what = JSON.stringify(c);
      await page.evaluate(() => document.activeElement?.blur());
      await shown(page);
      if (c.typed === null) await width.click();
      else await width.fill(c.typed);
      const version = (await state()).version;
      await other.getByLabel('Frame Width', { exact: true }).fill(c.theirs);
      await other.getByLabel('Frame Width', { exact: true }).press('Enter');
      await assertEventually(async () => (await state()).version !== version, 5000, () => what);
      await shown(page);
      if (c.typed === null) {
        assert.equal(await width.inputValue(), c.theirs, what);
        assert.equal(await held.textContent(), '', what);
      } else {
        assert.equal(await width.inputValue(), c.typed, what);
        assert.equal(await held.textContent(),
          `changed in another tab to ${c.theirs}; Enter applies yours, Escape takes it`, what);
        assert.match(await width.getAttribute('aria-describedby'), /\bheld-1\b/, what);
      }
      await width.pressSequentially(c.rest);
      await width.press(c.key);
      await assertEventually(async () => (await valueOf(1)) === c.applied, 5000,
        async () => [what, await valueOf(1), await width.inputValue(), await page.locator('#error-1').textContent()]);
      await shown(page);
      assert.equal(await width.inputValue(), String(c.applied), what);
      assert.equal(await held.textContent(), '', what);
      assert.equal(await page.locator('#error-1').textContent(), '', what);
    }
    assert.deepEqual(other.errors, []);
  } finally {
    await other.close();
  }
});

test('picking a target imports it like --target, undoably', async () => {
  const file = JSON.parse(await readFile(join(targetsFolder, 'dvd-pal-4x3.json'), 'utf8'));
  const fileValue = (id) => file.properties.find((p) => p.id === id).value;
  // The picker lists the tool's own targets, by title.
  const listed = JSON.parse(spawnSync(program, ['targets', '--json'], { encoding: 'utf8' }).stdout).targets;
  const picker = page.getByLabel('Target', { exact: true });
  assert.deepEqual(await picker.locator('option:not([value=""])').allTextContents(), listed.map((t) => t.title));
  const start = await state();

  await picker.selectOption({ label: file.name });
  await assertEventually(async () => (await control('Frame Height').inputValue()) === '576');
  assert.equal(Number(await control('Target Bitrate').inputValue()), fileValue(10));
  assert.equal(Number(await control('Maximum Bitrate').inputValue()), fileValue(9));
  assert.match(await row(2).getAttribute('class'), /\bmoved\b/);
  assert.match(await page.locator('#status').textContent(), new RegExp(file.name));
  const now = await state();
  assert.equal(now.last.target, 'dvd-pal-4x3');
  assert.equal(now.properties.find((p) => p.id === 2).value, 576);

  await page.locator('header').getByRole('button', { name: 'Undo' }).click();
  await assertEventually(async () => (await control('Frame Height').inputValue()) === '480');
  assert.equal((await state()).record.bytes, start.record.bytes);
});

async function assertEventually(check, ms = 5000, detail = async () => '') {
  const end = Date.now() + ms;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) assert.fail(`not true within ${ms} ms: ${check} ${JSON.stringify(await detail())}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const exportBuilt = spawnSync(program, ['--help'], { encoding: 'utf8' }).stdout.includes('\n  export');
test('export encodes with progress, gives the verify verdict and offers the stream',
  { skip: !exportBuilt && 'built without the export' }, async () => {
  await choose('TV Standard', 'PAL');
  await page.getByLabel('Pictures', { exact: true }).fill('12');
  await page.getByRole('button', { name: 'Encode test pattern' }).click();
  await finishedExport(page, 12);
  // The log names the settings as the page does, not by the record's fields.
  const log = await page.locator('#export-log').textContent();
  assert.match(log, /^  Frame Height -> height$/m);
  assert.match(log, /^  match +Frame Height /m);
  assert.doesNotMatch(log, /verticalSize|horizontalSize/);
  const bytes = await downloadedStream(page);
  // An MPEG-2 elementary stream starts with a sequence header of the PAL size.
  assert.equal(bytes.subarray(0, 4).toString('hex'), '000001b3');
  assert.equal((bytes[4] << 4) | (bytes[5] >> 4), 720);
  assert.equal(((bytes[5] & 15) << 8) | bytes[6], 576);
});

// Waits for the verdict; the bar stands at every picture of every pass, and its
// count at every picture of the last pass, named when there are two.
async function finishedExport(tab, frames, passes = 1) {
  await assertEventually(async () => /^(Conforms|Does not|The export)/.test(await tab.locator('#export-state').textContent()), 60000);
  assert.match(await tab.locator('#export-state').textContent(), /^Conforms to Main profile at Main level; carries every setting(\.| a stream can show\. Not checked: [^.]+\.)$/,
    await tab.locator('#export-log').textContent());
  const bar = tab.locator('#export-progress');
  assert.equal(await bar.getAttribute('max'), String(passes * frames));
  assert.equal(await bar.evaluate((b) => b.position), 1);
  const pass = passes > 1 ? `pass ${passes} of ${passes}: ` : '';
  assert.equal(await tab.locator('#export-count').textContent(), `${pass}${frames} / ${frames} pictures (100 %)`);
  assert.match(await tab.locator('#export-log').textContent(), /Wrote \d+ frames .* to export\.m2v/);
}

test('a 2-pass export names its pass',
  { skip: !exportBuilt && 'built without the export' }, async () => {
  await choose('Bitrate Encoding', 'VBR, 2 Pass');
  try {
    await page.getByLabel('Pictures', { exact: true }).fill('12');
    await page.getByRole('button', { name: 'Encode test pattern' }).click();
    await finishedExport(page, 12, 2);
  } finally {
    await choose('Bitrate Encoding', 'VBR, 1 Pass');
  }
});

test('an export after a target was picked says which limit of its delivery the stream breaks',
  { skip: !exportBuilt && 'built without the export' }, async () => {
  await page.getByLabel('Target', { exact: true }).selectOption('dvd-pal-4x3');
  await assertEventually(async () => (await control('Frame Height').inputValue()) === '576');
  await choose('N Frames', '18');
  await page.getByLabel('Pictures', { exact: true }).fill('20');
  await page.getByRole('button', { name: 'Encode test pattern' }).click();
  const verdict = page.locator('#export-state');
  await assertEventually(async () => /^(Conforms|Does not|The export)/.test(await verdict.textContent()), 60000);
  assert.match(await verdict.textContent(), /^Conforms to Main profile at Main level; carries every setting[^:]*\. It breaks a limit of DVD-Video: GOP of 18 pictures; DVD-Video PAL allows at most 15\./);
  assert.ok(await verdict.evaluate((e) => e.classList.contains('error')));
});

test('Cancel stops an export and leaves no stream behind',
  { skip: !exportBuilt && 'built without the export' }, async () => {
  const folder = await mkdtemp(join(tmpdir(), 'panel-cancel-'));
  const own = await startPanel([], { TMPDIR: folder });
  const tab = await open(own);
  try {
    await tab.getByLabel('Pictures', { exact: true }).fill('5000');
    await tab.getByRole('button', { name: 'Encode test pattern' }).click();
    await assertEventually(async () => /pictures/.test(await tab.locator('#export-count').textContent()), 20000);
    await tab.getByRole('button', { name: 'Cancel', exact: true }).click();
    await assertEventually(async () => /^Cancelled/.test(await tab.locator('#export-state').textContent()), 20000);
    assert.equal(await tab.getByRole('button', { name: 'Download stream' }).isDisabled(), true);
    assert.equal(await tab.getByRole('button', { name: 'Cancel', exact: true }).isVisible(), false);
    const left = [];
    for (const sub of await readdir(folder)) left.push(...(await readdir(join(folder, sub))).map((f) => `${sub}/${f}`));
    assert.deepEqual(left, []);
    assert.deepEqual(tab.errors, []);
  } finally {
    await tab.close();
    await own.stop();
    await rm(folder, { recursive: true, force: true });
  }
});

async function downloadedStream(tab) {
  const download = tab.waitForEvent('download');
  await tab.getByRole('button', { name: 'Download stream' }).click();
  const chunks = [];
  for await (const c of await (await download).createReadStream()) chunks.push(c);
  return Buffer.concat(chunks);
}

const ffmpeg = spawnSync('ffmpeg', ['-version']).status === 0;
test('export of the input named on the panel\'s command line, known by its base name, its conversion said',
  { skip: (!exportBuilt && 'built without the export') || (!ffmpeg && 'no ffmpeg program') }, async () => {
  const folder = await mkdtemp(join(tmpdir(), 'panel-input-'));
  const clip = join(folder, 'clip.mp4');
  const made = spawnSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc2=size=320x180:rate=25',
    '-t', '1', '-pix_fmt', 'yuv420p', clip], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const withInput = await startPanel(['--input', clip]);
  const tab = await open(withInput);
  try {
    assert.equal(await tab.locator('#export-input').textContent(), 'Input: clip.mp4');
    await tab.getByLabel('Pictures', { exact: true }).fill('8');
    await tab.getByRole('button', { name: 'Encode clip.mp4' }).click();
    await finishedExport(tab, 8);
    // A 16:9 clip at 25 fps into 4:3 at 29.97: the page says what the export does to it.
    const fit = await tab.locator('#export-fit li').allTextContents();
    assert.ok(fit.some((t) => /16:9.*4:3.*letterboxed/.test(t)), fit.join('\n'));
    assert.ok(fit.some((t) => /25 fps.*29\.97 fps/.test(t)), fit.join('\n'));
    // Nothing the page was told names the folder the clip is in.
    assert.ok(!(await tab.content()).includes(folder), 'the page shows a path of this machine');
    const status = await (await fetch(`${withInput.base}api/export`, { headers: { 'X-Panel-Token': withInput.token } })).text();
    assert.ok(!status.includes(folder), status);
    const bytes = await downloadedStream(tab);
    // The clip, converted to the record's frame size (720 x 480 by default).
    assert.equal(bytes.subarray(0, 4).toString('hex'), '000001b3');
    assert.equal((bytes[4] << 4) | (bytes[5] >> 4), 720);
    assert.equal(((bytes[5] & 15) << 8) | bytes[6], 480);
    // The whole clip, one second at 25 fps made 29.97: its pictures counted at the end.
    await tab.getByLabel('Pictures', { exact: true }).fill('0');
    await tab.getByRole('button', { name: 'Encode clip.mp4' }).click();
    await assertEventually(async () => /^30 \/ 30 pictures \(100 %\)$/.test(await tab.locator('#export-count').textContent()), 60000);
    await assertEventually(async () => /^Conforms/.test(await tab.locator('#export-state').textContent()), 60000);
    assert.deepEqual(tab.errors, []);
  } finally {
    await tab.close();
    await withInput.stop();
    await rm(folder, { recursive: true, force: true });
  }
});

test('the export\'s Fit: a 16:9 clip into 4:3 cropped or stretched as chosen, letterboxed by default',
  { skip: (!exportBuilt && 'built without the export') || (!ffmpeg && 'no ffmpeg program') }, async () => {
  const folder = await mkdtemp(join(tmpdir(), 'panel-fit-'));
  const clip = join(folder, 'wide.mp4');
  const made = spawnSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc2=size=320x180:rate=30000/1001',
    '-t', '0.2', '-pix_fmt', 'yuv420p', clip], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const withInput = await startPanel(['--input', clip]);
  const tab = await open(withInput);
  try {
    const fit = tab.getByLabel('Fit', { exact: true });
    assert.equal(await fit.locator('option:checked').textContent(), 'keep shape (letterbox or pillarbox)');
    assert.deepEqual(await fit.locator('option:not([value=""])').allTextContents(), ['letterbox', 'pillarbox', 'crop', 'stretch']);
    for (const [choice, said] of [
      ['crop', /^input 16:9, output 4:3: cropped$/],
      ['stretch', /^input 16:9, output 4:3: stretched$/],
      ['', /^input 16:9, output 4:3: letterboxed to keep its shape \(Fit: crop or stretch fills the frame\)$/],
    ]) {
      await fit.selectOption(choice);
      await tab.getByLabel('Pictures', { exact: true }).fill('3');
      // The last export's words go, so that only this one's can be waited for.
      await tab.evaluate(() => { document.getElementById('export-state').textContent = ''; });
      await tab.getByRole('button', { name: 'Encode wide.mp4' }).click();
      await finishedExport(tab, 3);
      const notes = await tab.locator('#export-fit li').allTextContents();
      assert.ok(notes.some((t) => said.test(t)), `${choice || 'keep'}: ${notes.join(' | ')}`);
    }
    assert.deepEqual(tab.errors, []);
  } finally {
    await tab.close();
    await withInput.stop();
    await rm(folder, { recursive: true, force: true });
  }
});

test('the export\'s Fit chosen in a tab is still chosen after a reload',
  { skip: !exportBuilt && 'built without the export' }, async () => {
  const fit = page.getByLabel('Fit', { exact: true });
  await fit.selectOption('crop');
  await page.reload();
  await page.waitForSelector('body[data-ready=true]');
  assert.equal(await fit.inputValue(), 'crop');
  await fit.selectOption('');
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
