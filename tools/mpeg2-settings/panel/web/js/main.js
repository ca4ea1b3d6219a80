// The panel: the plug-in's properties as controls whose edits apply at once, a peek
// at what a choice would change, undo, presets, and the pictures. Every state comes
// from the server; the page keeps none of its own beyond what is on screen and the
// user's named presets.
import { call, fetchBlob, token, kNoToken, watchChanges } from './api.js';
import { makeRow, updateRow, showValue, showError, groupSection, setFolded, valueText,
  valueTextOf, shortName, el } from './controls.js';
import { changeList, fromSetJson, fromStates, moves } from './changes.js';
import { deliveryBreaks, summaryParts, targetStanding } from './summary.js';
import { drawGop, drawRates, drawRecord } from './pictures.js';
import * as presets from './presets.js';

const $ = (id) => document.getElementById(id);
const rows = new Map();  // property id -> row
const sections = new Map();  // group id -> section
let state = null;
let busy = 0;  // actions queued or running
let peeking = null;  // the property whose choices the peek box shows

const names = new Map();
const nameOf = (id) => names.get(id) ?? String(id);
const propsById = () => new Map(state.properties.map((p) => [p.id, p]));

function status(text, isError = false) {
  $('status').textContent = text;
  $('status').classList.toggle('error', isError);
}

// Folded by default: the settings few people need.
const kFoldedGroups = new Set(['kGroupAdvanced']);

function build(props) {
  const main = $('properties');
  main.replaceChildren();
  $('groups').replaceChildren();
  rows.clear();
  sections.clear();
  for (const g of props.filter((p) => p.class === 'group')) {
    const s = groupSection(g, kFoldedGroups.has(g.key));
    sections.set(g.id, s);
    main.append(s);
    const a = el('a', { href: `#group-${g.id}`, textContent: g.name });
    a.addEventListener('click', (e) => {
      e.preventDefault();
      setFolded(s, false);
      s.scrollIntoView();
      s.button.focus({ preventScroll: true });
    });
    $('groups').append(a);
  }
  const handlers = { change: edit, reset: resetOne, peek: openPeek };
  for (const p of props.filter((p) => p.class !== 'group')) {
    const row = makeRow(p, handlers, nameOf);
    rows.set(p.id, row);
    if (!sections.has(p.parent)) {
      const loose = groupSection({ id: 0, name: 'Other' }, false);
      sections.set(p.parent, loose);
      main.append(loose);
    }
    sections.get(p.parent).body.append(row.element);
  }
  main.append(el('p', { id: 'no-match', hidden: true, textContent: 'No setting matches.' }));
  applyFilter();
}

function flash(element) {
  element.classList.remove('flash');
  void element.offsetWidth;  // restarts the animation
  element.classList.add('flash', 'moved');
}

// The line by the control the user touched: what the edit moved, with Undo there.
function showChanges(row, lines, note) {
  $('changes')?.remove();
  if (!row) return;
  const undoHere = el('button', { type: 'button', textContent: 'Undo' });
  undoHere.addEventListener('click', () => undo());
  const text = lines.length ? `changed: ${lines.join(', ')}` : 'no change';
  const box = el('div', { id: 'changes', className: 'changes', role: 'status' },
    el('span', { className: 'what', textContent: note ? `${text}. ${note}` : text }), undoHere);
  row.element.after(box);
}

// The tool's warning for an edit without effect, or the value the plug-in kept
// instead of the one asked for.
function editNote(edit, p) {
  if (edit.value !== undefined && p.value !== edit.value) return 'The plug-in kept another value.';
  return typeof edit.warning === 'string' ? edit.warning : '';
}

// `why` says what brought the new state: {kind: 'edit', id, edit} for this page's
// edit, {kind: 'other'} otherwise.
function render(next, why = { kind: 'other' }) {
  const props = next.properties;
  for (const p of props) names.set(p.id, p.name);
  const ids = props.map((p) => p.id).join();
  const before = state;
  if (!state || state.properties.map((p) => p.id).join() !== ids) build(props);
  const fresh = before !== null && next.version !== before.version;
  state = next;
  const byId = propsById();
  let items = [];
  if (fresh) {
    items = why.kind === 'edit' ? fromSetJson(why.edit.changed) : fromStates(before.properties, props);
    for (const row of rows.values()) { row.element.classList.remove('moved'); row.note.textContent = ''; }
  }
  const movedIds = new Set(items.filter(moves).map((i) => i.id));
  const cause = why.kind === 'other' ? 'in another tab' : 'meanwhile';
  for (const p of props) {
    const row = rows.get(p.id);
    if (!row) continue;
    updateRow(row, p, nameOf, cause);
    if (movedIds.has(p.id) && !(why.kind === 'edit' && p.id === why.id)) {
      flash(row.element);
      // A row holding typing says more than "moved" already.
      row.note.textContent = row.held.textContent ? '' : 'moved';
    }
  }
  // A preset's values that the plug-in replaced keep their reason until the next change.
  const last = next.last;
  for (const v of fresh && last?.kind === 'import' ? last.notKept ?? [] : []) {
    const row = rows.get(v.id);
    if (!row) continue;
    row.element.classList.add('moved');
    row.note.textContent = `not kept: ${v.detail}`;
  }
  if (fresh && why.kind === 'edit') {
    showChanges(rows.get(why.id), changeList(items, byId, why.id), editNote(why.edit, byId.get(why.id)));
  } else if (fresh) {
    $('changes')?.remove();
    const lines = changeList(items, byId);
    if (why.kind === 'other') status(lines.length ? `another tab changed: ${lines.join(', ')}` : '');
    else status(`${why.text}${lines.length ? `; changed: ${lines.join(', ')}` : ''}`);
  }
  drawGop($('gop'), $('gop-text'), props);
  drawRates($('rates'), $('rate-text'), props);
  drawRecord($('record').tBodies[0], $('record-summary'), next.record, last?.recordChanged ?? []);
  drawSummary(props);
  $('export').hidden = !next.exportAvailable;
  $('undo').disabled = !next.canUndo;
  $('redo').disabled = !next.canRedo;
  if (peeking) refreshPeek();
  document.body.dataset.version = String(next.version);
}

// ---- the summary, and the target it stands against -----------------------------

const kTargetKey = 'mpeg2-settings.target';
function currentTarget() {
  try { return JSON.parse(sessionStorage.getItem(kTargetKey)); } catch { return null; }
}

function drawSummary(props) {
  $('summary-list').replaceChildren(...summaryParts(props).map(([k, t]) =>
    el('li', { textContent: t, className: `sum-${k}` })));
  const target = currentTarget();
  $('summary-target').textContent = target ? targetStanding(target, props) : 'no target picked';
  // The state says how the settings stand against the target this tab asked about.
  const delivery = state?.delivery?.target === target?.name ? state.delivery : null;
  $('summary-limits').textContent = deliveryBreaks(delivery);
  $('target').value = target?.name ?? '';
}

// The state, with the standing against this tab's target.
function getState(target = currentTarget()?.name) {
  return call('GET', target ? `/api/state?target=${encodeURIComponent(target)}` : '/api/state');
}

async function reload(why) {
  render(await getState(), why);
}

// Actions run one after another, in the order the user made them. An error shows
// beside the row it belongs to when there is one, and the page goes back to what
// the plug-in has.
let queue = Promise.resolve();
function act(work, row = null) {
  ++busy;
  queue = queue.then(work).catch(async (e) => {
    if (row) {
      showError(row, e.message);
      showValue(row, row.property);
    } else {
      status(e.message, true);
    }
    await reload().catch(() => {});
  }).finally(() => { --busy; });
  return queue;
}

function clearErrors() {
  for (const row of rows.values()) if (row.error.textContent) showError(row, '');
  if ($('status').classList.contains('error')) status('');
}

// ---- edits ------------------------------------------------------------------

async function apply(p, text) {
  const edit = await call('POST', '/api/set', { key: String(p.id), value: text });
  clearErrors();
  await reload({ kind: 'edit', id: p.id, edit });
}

// Every edit applies at once: a choice, a number on Enter or leaving the field, a
// switch on click.
function edit(p, control) {
  const row = rows.get(p.id);
  const text = valueText(p, control);
  act(() => apply(p, text), row);
}

function resetOne(p) {
  act(() => apply(p, valueTextOf(p, p.default)), rows.get(p.id));
}

const resetAll = () => act(async () => {
  closePeek();
  await call('POST', '/api/reset');
  sessionStorage.removeItem(kTargetKey);
  clearErrors();
  await reload({ kind: 'action', text: 'every setting back to its default' });
});

const undo = () => act(async () => {
  const { done } = await call('POST', '/api/undo');
  if (!done) { status('nothing to undo'); return; }
  clearErrors();
  await reload({ kind: 'action', text: 'undone' });
});
const redo = () => act(async () => {
  const { done } = await call('POST', '/api/redo');
  if (!done) { status('nothing to redo'); return; }
  clearErrors();
  await reload({ kind: 'action', text: 'redone' });
});

// ---- the peek: what a choice would change, nothing applied ----------------------

function openPeek(p) {
  if (peeking?.id === p.id) { closePeek(); return; }
  closePeek();
  peeking = p;
  const row = rows.get(p.id);
  const box = $('peek');
  const select = $('peek-choice');
  select.replaceChildren(...(p.class === 'enum' ? p.choices.map((c) => [c.id, c.label])
    : p.choices.map((n) => [n, String(n)])).map(([v, t]) => el('option', { value: String(v), textContent: t })));
  const other = (p.class === 'enum' ? p.choices.map((c) => c.id) : p.choices).find((v) => v !== p.value);
  select.value = String(other ?? p.value);
  $('peek-name').textContent = shortName(p);
  row.element.after(box);
  box.hidden = false;
  box.scrollIntoView({ block: 'nearest' });
  row.peek.setAttribute('aria-expanded', 'true');
  refreshPeek();
  select.focus();
}

function closePeek() {
  if (!peeking) return;
  const row = rows.get(peeking.id);
  row?.peek.setAttribute('aria-expanded', 'false');
  $('peek').hidden = true;
  peeking = null;
  return row;
}

function peekedText() {
  const p = peeking;
  const v = $('peek-choice').value;
  return p.class === 'enum' ? p.choices.find((c) => String(c.id) === v)?.label ?? v : v;
}

let peekRound = 0;
async function refreshPeek() {
  const p = peeking;
  const round = ++peekRound;
  const list = $('peek-list');
  try {
    const edit = await call('POST', '/api/preview', { key: String(p.id), value: peekedText() });
    if (round !== peekRound || !peeking) return;
    const lines = changeList(fromSetJson(edit.changed), propsById(), p.id);
    list.replaceChildren(...lines.map((t) => el('li', { textContent: t })));
    $('peek-summary').textContent = lines.length ? 'Applying it would change:' : 'Applying it would change nothing.';
    $('peek').scrollIntoView({ block: 'nearest' });
  } catch (e) {
    if (round !== peekRound) return;
    list.replaceChildren();
    $('peek-summary').textContent = e.message;
  }
}

function applyPeek() {
  if (!peeking) return;
  const p = peeking, text = peekedText();
  const row = closePeek();
  act(() => apply(p, text), row);
  row?.control.focus();
}

// ---- presets and targets ----------------------------------------------------

async function downloadPreset() {
  const text = await call('GET', '/api/preset');
  offer(new Blob([text], { type: 'application/json' }), 'mpeg2-settings-preset.json');
  status('preset downloaded');
}

// The tool's load warnings in one line: which values of the preset were replaced.
function notKeptSummary(done) {
  const notKept = done?.notKept ?? [];
  if (notKept.length === 0) return '';
  const list = notKept.map((v) => `${shortName({ name: v.name })} (${v.detail})`).join(', ');
  return `; ${notKept.length} value${notKept.length === 1 ? '' : 's'} not kept: ${list}`;
}

function importPreset(text, title) {
  act(async () => {
    closePeek();
    const done = await call('POST', '/api/preset', text);
    sessionStorage.removeItem(kTargetKey);
    clearErrors();
    await reload({ kind: 'action', text: `opened ${title}${notKeptSummary(done)}` });
  });
}

function pickTarget(select) {
  const name = select.value;
  if (!name) { sessionStorage.removeItem(kTargetKey); if (state) drawSummary(state.properties); return; }
  const title = select.selectedOptions[0].textContent;
  act(async () => {
    closePeek();
    const done = await call('POST', '/api/target', { name });
    clearErrors();
    const next = await getState(name);
    const values = Object.fromEntries(next.properties.filter((p) => p.class !== 'group').map((p) => [p.id, p.value]));
    sessionStorage.setItem(kTargetKey, JSON.stringify({ name, title, values }));
    render(next, { kind: 'action', text: `imported the target ${title}${notKeptSummary(done)}` });
  });
}

// The targets are the tool's own list; picking one imports it as --target does. A
// program installed without them shows no picker.
async function loadTargets() {
  let targets;
  try {
    ({ targets } = await call('GET', '/api/targets'));
  } catch {
    $('target-picker').hidden = true;
    return;
  }
  for (const t of targets) {
    $('target').append(el('option', { value: t.name, textContent: t.title || t.name, title: t.description }));
  }
  if (state) drawSummary(state.properties);
}

let presetStore = null;
let presetList = [];
async function showPresets() {
  presetList = await presetStore.list();
  const select = $('presets');
  select.replaceChildren(el('option', { value: '', textContent: presetList.length ? 'Open one of mine…' : 'No presets saved yet' }),
    ...presetList.map((p) => el('option', { value: p.name, textContent: p.name, title: p.description })));
  $('delete-preset').disabled = true;
}

// Delete asks first: a preset deleted is gone, from the folder as from the browser.
function askDelete() {
  const name = $('presets').value;
  if (!name) return;
  $('delete-question').textContent = `Delete the preset “${name}” ${presetStore.where}?`;
  $('delete-dialog').dataset.name = name;
  $('delete-dialog').showModal();
  $('delete-keep').focus();
}

function deletePreset(e) {
  e.preventDefault();
  const { name } = $('delete-dialog').dataset;
  $('delete-dialog').close();
  act(async () => {
    await presetStore.remove(name);
    await showPresets();
    status(`deleted the preset “${name}”`);
  });
}

function openSaveDialog() {
  $('save-where').textContent = `Kept ${presetStore.where}, under its name.`;
  $('save-name').value = '';
  $('save-description').value = '';
  $('save-dialog').showModal();
}

async function savePreset(e) {
  e.preventDefault();
  const name = $('save-name').value.trim();
  if (!name) { $('save-name').focus(); return; }
  const description = $('save-description').value.trim();
  $('save-dialog').close();
  await act(async () => {
    await presetStore.save(name, description);
    await showPresets();
    status(`saved the preset “${name}” ${presetStore.where}`);
  });
}

function openNamedPreset(name) {
  act(async () => {
    closePeek();
    const done = await presetStore.open(name);
    sessionStorage.removeItem(kTargetKey);
    clearErrors();
    await reload({ kind: 'action', text: `opened the preset “${name}”${notKeptSummary(done)}` });
  });
}

// ---- export -----------------------------------------------------------------

// The export runs on the server; the page follows it and fetches the stream's bytes.
// The bar counts the pictures of all passes, the text those of the pass it is in; an
// encode whose length the server does not know shows a bar without a value, and a
// length known from the input's duration alone is marked as about.
// The check's verdict in plain words, what was not checked named as such.
function verdictText(s) {
  const v = s.verdict;
  if (!v) return s.verified ? 'The stream passed its check.' : `Does not pass: ${s.error}`;
  const conform = v.conforms ? `Conforms to ${v.declared}` : `Does not conform to ${v.declared}`;
  const carry = !v.carries ? 'does not carry every setting'
    : v.notChecked.length ? 'carries every setting a stream can show' : 'carries every setting';
  // The delivery's broken limits come last in failed, and get a sentence of their own.
  const d = v.delivery;
  const own = v.failed.slice(0, v.failed.length - (d?.broken.length ?? 0));
  const failed = own.length ? `: ${own.slice(0, 3).join('; ')}` : '';
  const delivery = !d ? ''
    : d.broken.length ? ` It ${deliveryBreaks(d)}.`
    : d.checked ? ` It meets ${d.name} (${d.target}).` : '';
  const unchecked = v.notChecked.length ? ` Not checked: ${v.notChecked.join(', ')}.` : '';
  return `${conform}; ${carry}${failed}.${delivery}${unchecked}`;
}

function showExport(s) {
  const bar = $('export-progress');
  const running = s.state === 'encoding' || s.state === 'verifying';
  const pass = s.passes > 1 ? `pass ${s.pass} of ${s.passes}: ` : '';
  if (s.total > 0) {
    bar.max = s.passes * s.total;
    bar.value = (s.pass - 1) * s.total + s.done;
    const about = s.estimated ? '~' : '';
    $('export-count').textContent = `${pass}${s.done} / ${about}${s.total} pictures (${Math.floor((100 * s.done) / s.total)} %)`;
  } else if (s.state === 'encoding') {
    bar.removeAttribute('value');
    $('export-count').textContent = s.done > 0 ? `${pass}${s.done} pictures` : '';
  }
  // The export says first what it does to an input of another shape, rate or scan;
  // the command line's option it names is the Fit list here.
  const notes = (s.log ?? '').split('\n').filter((l) => l.startsWith('Input: '))
    .map((l) => l.slice(7).replace('--fit crop or stretch', 'Fit: crop or stretch'));
  $('export-fit').replaceChildren(...notes.map((t) => el('li', { textContent: t })));
  const verdicts = {
    idle: '',
    encoding: 'encoding…',
    verifying: 'checking the stream…',
    done: verdictText(s),
    failed: `The export failed: ${s.error}`,
    cancelled: 'Cancelled: nothing of this export was kept.',
  };
  $('export-state').textContent = verdicts[s.state] ?? s.state;
  $('export-state').classList.toggle('error', s.state === 'failed' || (s.state === 'done' && !s.verified));
  $('export-log').textContent = s.log;
  $('export-download').disabled = s.state !== 'done';
  $('export-start').disabled = running;
  $('export-cancel').hidden = !running;
  $('export-frames').disabled = running;
  $('export-fit-choice').disabled = running;
  return running;
}

async function followExport() {
  if (showExport(await call('GET', '/api/export'))) {
    setTimeout(() => followExport().catch((e) => status(e.message, true)), 200);
  }
}

const kFitKey = 'mpeg2-settings.fit';

// Which input the export encodes: only its base name reaches the page.
async function loadExport() {
  const s = await call('GET', '/api/export');
  // The fits are the server's (the command line's --fit names), after keeping the shape.
  $('export-fit-choice').append(...(s.fits ?? []).map((f) =>
    el('option', { value: f.name, textContent: f.name, title: f.description })));
  // Like the target, the fit is this tab's: a reload keeps it, another tab has its own.
  const fit = sessionStorage.getItem(kFitKey);
  if ((s.fits ?? []).some((f) => f.name === fit)) $('export-fit-choice').value = fit;
  if (s.input !== null) {
    $('export-input').textContent = `Input: ${s.input}`;
    $('export-start').textContent = `Encode ${s.input}`;
  }
  if (showExport(s)) await followExport();
}

async function startExport() {
  // The target this tab picked holds the stream to its delivery's limits too.
  await call('POST', '/api/export', {
    frames: $('export-frames').value || '0', fit: $('export-fit-choice').value, target: currentTarget()?.name ?? '',
  });
  await followExport();
}

async function cancelExport() {
  await call('POST', '/api/export/cancel');
}

function offer(blob, name) {
  const a = el('a', { href: URL.createObjectURL(blob), download: name });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

async function downloadStream() {
  const name = $('export-name').value.trim() || 'export.m2v';
  offer(await fetchBlob('/api/export/stream'), /\.m2v$/i.test(name) ? name : `${name}.m2v`);
}

// ---- find -------------------------------------------------------------------

function applyFilter() {
  const words = $('filter').value.trim().toLowerCase().split(/\s+/).filter(Boolean);
  let shown = 0;
  for (const section of new Set(sections.values())) {
    let any = false;
    for (const element of section.body.querySelectorAll('.row')) {
      const hit = words.every((w) => element.dataset.search.includes(w));
      element.hidden = !hit;
      any ||= hit;
      shown += hit;
    }
    section.hidden = !any;
    // A search opens the groups it finds something in.
    if (words.length && any) setFolded(section, false);
  }
  $('no-match').hidden = shown > 0;
}

// ---- wiring -----------------------------------------------------------------

// A field holding typing of its own keeps Ctrl+Z for that typing.
function typingIn(target) {
  if (!(target instanceof HTMLInputElement) || !['number', 'text', 'search'].includes(target.type)) return false;
  const row = target.id.startsWith('prop-') ? rows.get(Number(target.id.slice(5))) : null;
  if (!row) return target.value !== '';
  return target.value === '' || Number(target.value) !== row.property.value;
}

function wire() {
  $('target').addEventListener('change', (e) => pickTarget(e.target));
  $('export-fit-choice').addEventListener('change', (e) => sessionStorage.setItem(kFitKey, e.target.value));
  $('export-start').addEventListener('click', () => startExport().catch((e) => status(e.message, true)));
  $('export-cancel').addEventListener('click', () => cancelExport().catch((e) => status(e.message, true)));
  $('export-download').addEventListener('click', () => downloadStream().catch((e) => status(e.message, true)));
  $('peek-choice').addEventListener('change', refreshPeek);
  $('peek-apply').addEventListener('click', applyPeek);
  $('peek-close').addEventListener('click', () => closePeek()?.peek.focus());
  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);
  $('reset-all').addEventListener('click', resetAll);
  $('save-preset').addEventListener('click', openSaveDialog);
  $('save-form').addEventListener('submit', savePreset);
  $('save-cancel').addEventListener('click', () => $('save-dialog').close());
  $('download-preset').addEventListener('click', () => act(downloadPreset));
  $('open-preset').addEventListener('click', () => $('preset-file').click());
  $('preset-file').addEventListener('change', async (e) => {
    const [file] = e.target.files;
    if (file) importPreset(await file.text(), file.name);
    e.target.value = '';
  });
  $('presets').addEventListener('change', (e) => {
    const name = e.target.value;
    $('delete-preset').disabled = !name;
    if (name) openNamedPreset(name);
  });
  $('delete-preset').addEventListener('click', askDelete);
  $('delete-form').addEventListener('submit', deletePreset);
  $('delete-keep').addEventListener('click', () => $('delete-dialog').close());
  $('filter').addEventListener('input', applyFilter);
  document.addEventListener('keydown', (e) => {
    const ctrl = e.ctrlKey || e.metaKey;
    const key = e.key.toLowerCase();
    const typedRow = e.target.id?.startsWith('prop-') ? rows.get(Number(e.target.id.slice(5))) : null;
    if (e.key === 'Escape' && peeking) { e.preventDefault(); closePeek()?.peek.focus(); }
    else if (e.key === 'Escape' && typedRow?.typing) { e.preventDefault(); showValue(typedRow, typedRow.property); }
    else if (ctrl && key === 'z' && !e.shiftKey) {
      if (typingIn(e.target)) return;
      e.preventDefault();
      undo();
    } else if (ctrl && ((key === 'z' && e.shiftKey) || key === 'y')) {
      if (typingIn(e.target)) return;
      e.preventDefault();
      redo();
    } else if (ctrl && key === 's') { e.preventDefault(); openSaveDialog(); }
  });
}

// Another tab's edits show here too: the server tells of every change, and the
// page reloads when the settings' version is not the one on screen. A change that
// comes while this tab is busy is looked at again once it is not.
function watch() {
  const seen = (version) => {
    if (busy) setTimeout(() => seen(version), 50);
    else if (state && version !== state.version) reload().catch(() => {});
  };
  watchChanges(({ version }) => seen(version));
}

// The header stays in view; rows scrolled to (by Tab, by a group link) land below it.
new ResizeObserver(() => {
  document.documentElement.style.setProperty('--top', `${$('top').offsetHeight}px`);
}).observe($('top'));

if (!token) {
  document.body.classList.add('no-token');
  status(kNoToken, true);
} else {
  wire();
  Promise.all([reload(), loadTargets(), presets.store().then((s) => { presetStore = s; return showPresets(); })])
    .then(() => (state.exportAvailable ? loadExport() : undefined))
    .then(() => { document.body.dataset.ready = 'true'; watch(); }, (e) => status(e.message, true));
}
