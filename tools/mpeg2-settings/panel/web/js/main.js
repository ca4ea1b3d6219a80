// The panel: the plug-in's properties as controls, live edits, previews, undo,
// presets, and the pictures. Every state comes from the server; the page keeps none
// of its own beyond what is on screen.
import { call, fetchBlob } from './api.js';
import { makeRow, updateRow, groupSection, valueText, shownValue } from './controls.js';
import { drawGop, drawRates, drawRecord } from './pictures.js';

const $ = (id) => document.getElementById(id);
const rows = new Map();  // property id -> row
let state = null;
let pending = null;  // the previewed edit: {p, text}
let busy = 0;  // actions queued or running
// Controls holding a value the user chose that the plug-in has not had yet: a
// refresh leaves them alone.
const holding = new Set();

// A property's name by identifier, for the texts that list other properties.
const names = new Map();
const nameOf = (id) => names.get(id) ?? String(id);

function status(text, isError = false) {
  $('status').textContent = text;
  $('status').classList.toggle('error', isError);
}

function build(props) {
  const groups = props.filter((p) => p.class === 'group');
  const main = $('properties');
  main.replaceChildren();
  $('groups').replaceChildren();
  rows.clear();
  const sections = new Map();
  for (const g of groups) {
    const s = groupSection(g);
    sections.set(g.id, s);
    main.append(s);
    const a = document.createElement('a');
    a.href = `#group-${g.id}`;
    a.textContent = g.name;
    a.addEventListener('click', (e) => {
      e.preventDefault();
      $(`group-${g.id}`).scrollIntoView();
      history.replaceState(null, '', location.href);
    });
    $('groups').append(a);
  }
  let loose = null;
  for (const p of props.filter((p) => p.class !== 'group')) {
    const row = makeRow(p, edit, nameOf);
    rows.set(p.id, row);
    let section = sections.get(p.parent);
    if (!section) {
      loose ??= groupSection({ id: 0, name: 'Other' });
      section = loose;
    }
    section.append(row.element);
  }
  if (loose) main.append(loose);
}

function flash(element) {
  element.classList.remove('flash');
  void element.offsetWidth;  // restarts the animation
  element.classList.add('flash', 'moved');
}

// The note beside the edited control: the tool's own warning for an edit without
// effect when it gives one, and whether the plug-in kept the value asked for.
function editNote(edit, p) {
  if (edit.value !== undefined && p.value !== edit.value) {
    return `moved by the plug-in to ${shownValue(p, p.value)}`;
  }
  if ('warning' in edit) return typeof edit.warning === 'string' ? edit.warning : '';
  return edit.changed?.length ? '' : 'no effect';
}

function render(next) {
  const props = next.properties;
  for (const p of props) names.set(p.id, p.name);
  const ids = props.map((p) => p.id).join();
  if (!state || state.properties.map((p) => p.id).join() !== ids) build(props);
  const last = next.last;
  const fresh = state !== null && last && next.version !== state.version;
  const moved = fresh ? last.moved ?? [] : [];
  const editedId = fresh && last.kind === 'edit' ? last.edit.id : null;
  if (fresh) {
    for (const row of rows.values()) { row.element.classList.remove('moved'); row.note.textContent = ''; }
  }
  for (const p of props) {
    const row = rows.get(p.id);
    if (!row || holding.has(p.id)) continue;
    updateRow(row, p, nameOf);
    if (moved.includes(p.id) && p.id !== editedId) {
      flash(row.element);
      row.note.textContent = 'moved';
    }
  }
  // A preset's values that the plug-in replaced keep their reason until the next change.
  for (const v of fresh && last.kind === 'import' ? last.notKept ?? [] : []) {
    const row = rows.get(v.id);
    if (!row) continue;
    row.element.classList.add('moved');
    row.note.textContent = `not kept: ${v.detail}`;
  }
  if (editedId !== null && rows.has(editedId)) {
    rows.get(editedId).note.textContent = editNote(last.edit, props.find((p) => p.id === editedId));
  }
  drawGop($('gop'), $('gop-text'), props);
  drawRates($('rates'), $('rate-text'), props);
  drawRecord($('record').tBodies[0], $('record-summary'), next.record, last?.recordChanged ?? []);
  $('export').hidden = !next.exportAvailable;
  $('undo').disabled = !next.canUndo;
  $('redo').disabled = !next.canRedo;
  state = next;
}

async function reload() {
  render(await call('GET', '/api/state'));
}

// Actions run one after another, in the order the user made them.
let queue = Promise.resolve();
function act(work) {
  ++busy;
  queue = queue.then(work).catch(async (e) => {
    status(e.message, true);
    await reload().catch(() => {});
  }).finally(() => { --busy; });
  return queue;
}

function closePreview() {
  if (pending) holding.delete(pending.p.id);
  pending = null;
  $('preview').hidden = true;
}

// Lists and numbers are previewed first; switches apply at once.
function edit(p, control) {
  const text = valueText(p, control);
  holding.add(p.id);
  if (p.class === 'bool') {
    act(async () => { closePreview(); await apply(p, text); });
    return;
  }
  act(async () => {
    if (pending && pending.p.id !== p.id) closePreview();
    let preview;
    try {
      preview = await call('POST', '/api/preview', { key: String(p.id), value: text });
    } catch (e) {
      holding.delete(p.id);
      throw e;
    }
    pending = { p, text };
    $('preview-title').textContent = `Preview of “${p.name} = ${text}”`;
    // The plug-in reports every property it would refresh; those whose value or
    // applicability would move are listed.
    const moving = preview.modified.filter((m) => {
      const q = state.properties.find((x) => x.id === m.id);
      return !q || q.value !== m.value || m.change !== 'refreshed' || m.id === p.id;
    });
    const body = $('preview-list').tBodies[0];
    body.replaceChildren(...moving.map((m) => {
      const q = state.properties.find((x) => x.id === m.id) ?? { id: m.id, name: String(m.id), class: '' };
      const tr = document.createElement('tr');
      tr.dataset.id = m.id;
      for (const t of [q.name, m.change, `${shownValue(q, q.value)} → ${shownValue(q, m.value)}`]) {
        const td = document.createElement('td');
        td.textContent = t;
        tr.append(td);
      }
      return tr;
    }));
    const still = preview.modified.length - moving.length;
    $('preview-record').textContent = `${moving.length} would move` +
      (still ? `, ${still} more refreshed unchanged` : '') + '. Nothing changes until Apply (Enter); Escape drops it.';
    $('preview').hidden = false;
    status('');
  });
}

async function apply(p, text) {
  holding.add(p.id);
  try {
    await call('POST', '/api/set', { key: String(p.id), value: text });
  } finally {
    holding.delete(p.id);
  }
  status(`${p.name} = ${text}`);
  await reload();
}

function applyPending() {
  if (!pending) return;
  const { p, text } = pending;
  closePreview();
  act(() => apply(p, text));
}

function cancelPending() {
  if (!pending) return;
  const row = rows.get(pending.p.id);
  closePreview();
  if (row) updateRow(row, state.properties.find((p) => p.id === row.property.id) ?? row.property, nameOf);
  status('preview dropped');
}

const undo = () => act(async () => { closePreview(); await call('POST', '/api/undo'); status('undone'); await reload(); });
const redo = () => act(async () => { closePreview(); await call('POST', '/api/redo'); status('redone'); await reload(); });

async function savePreset() {
  const text = await call('GET', '/api/preset');
  offer(new Blob([text], { type: 'application/json' }), 'mpeg2-settings-preset.json');
  status('preset saved');
}

// The tool's load warnings in one line: which values of the preset were replaced.
function notKeptSummary(done) {
  const notKept = done?.notKept ?? [];
  if (notKept.length === 0) return '';
  const names = notKept.map((v) => v.name).join(', ');
  return `; ${notKept.length} value${notKept.length === 1 ? '' : 's'} not kept: ${names}`;
}

function openPreset(file) {
  act(async () => {
    closePreview();
    const done = await call('POST', '/api/preset', await file.text());
    status(`opened ${file.name}${notKeptSummary(done)}`);
    await reload();
  });
}

// The export runs on the server; the page follows it and fetches the stream's bytes.
// The bar counts the pictures of all passes; an encode whose length the server does
// not know yet shows a bar without a value.
function showExport(s) {
  const bar = $('export-progress');
  const running = s.state === 'encoding' || s.state === 'verifying';
  if (s.total > 0) {
    bar.max = s.total;
    bar.value = s.done;
    $('export-count').textContent = `${s.done} / ${s.total} pictures (${Math.floor((100 * s.done) / s.total)} %)`;
  } else if (s.state === 'encoding') {
    bar.removeAttribute('value');
    $('export-count').textContent = s.done > 0 ? `${s.done} pictures` : '';
  }
  if (s.state === 'done' && s.total === 0) { bar.max = 1; bar.value = 1; }
  const verdicts = {
    idle: '',
    encoding: 'encoding',
    verifying: 'verifying',
    done: s.verified ? 'verify: passed' : `verify: FAILED ${s.error}`,
    failed: `failed: ${s.error}`,
  };
  $('export-state').textContent = verdicts[s.state] ?? s.state;
  $('export-state').classList.toggle('error', s.state === 'failed' || (s.state === 'done' && !s.verified));
  $('export-log').textContent = s.log;
  $('export-download').disabled = s.state !== 'done';
  $('export-start').disabled = running;
  $('export-frames').disabled = running;
  return running;
}

async function followExport() {
  if (showExport(await call('GET', '/api/export'))) {
    setTimeout(() => followExport().catch((e) => status(e.message, true)), 200);
  }
}

// Which input the export encodes: only its base name reaches the page.
async function loadExport() {
  const s = await call('GET', '/api/export');
  if (s.input !== null) {
    $('export-input').textContent = `Input: ${s.input}`;
    $('export-start').textContent = `Encode ${s.input}`;
  }
  if (showExport(s)) await followExport();
}

async function startExport() {
  await call('POST', '/api/export', { frames: $('export-frames').value || '0' });
  await followExport();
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
  const select = $('target');
  for (const t of targets) {
    const o = document.createElement('option');
    o.value = t.name;
    o.textContent = t.title || t.name;
    o.title = t.description;
    select.append(o);
  }
}

function pickTarget(select) {
  const name = select.value;
  if (!name) return;
  const title = select.selectedOptions[0].textContent;
  act(async () => {
    closePreview();
    let done;
    try {
      done = await call('POST', '/api/target', { name });
    } finally {
      select.value = '';
    }
    status(`imported the target ${title}${notKeptSummary(done)}`);
    await reload();
  });
}

function offer(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

async function downloadStream() {
  offer(await fetchBlob('/api/export/stream'), 'export.m2v');
}

function wire() {
  $('target').addEventListener('change', (e) => pickTarget(e.target));
  $('export-start').addEventListener('click', () => startExport().catch((e) => status(e.message, true)));
  $('export-download').addEventListener('click', () => downloadStream().catch((e) => status(e.message, true)));
  $('preview-apply').addEventListener('click', applyPending);
  $('preview-cancel').addEventListener('click', cancelPending);
  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);
  $('save-preset').addEventListener('click', () => act(savePreset));
  $('open-preset').addEventListener('click', () => $('preset-file').click());
  $('preset-file').addEventListener('change', (e) => {
    const [file] = e.target.files;
    if (file) openPreset(file);
    e.target.value = '';
  });
  document.addEventListener('keydown', (e) => {
    const ctrl = e.ctrlKey || e.metaKey;
    if (pending && e.key === 'Enter' && !e.target.closest?.('button')) { e.preventDefault(); applyPending(); }
    else if (pending && e.key === 'Escape') { e.preventDefault(); cancelPending(); }
    else if (ctrl && (e.key === 'z' || e.key === 'Z') && !e.shiftKey) { e.preventDefault(); undo(); }
    else if (ctrl && ((e.key === 'z' || e.key === 'Z') && e.shiftKey || e.key === 'y')) { e.preventDefault(); redo(); }
    else if (ctrl && e.key === 's') { e.preventDefault(); act(savePreset); }
  });
}

// Another tab's edits show here too: the server counts changes, and the page
// reloads when the count moves.
async function poll() {
  try {
    const { version } = await call('GET', '/api/version');
    if (!busy && state && version !== state.version) await reload();
  } catch { /* the server is gone; keep what is on screen */ }
  setTimeout(poll, 1000);
}

wire();
Promise.all([reload(), loadTargets()])
  .then(() => (state.exportAvailable ? loadExport() : undefined))
  .then(() => { document.body.dataset.ready = 'true'; poll(); }, (e) => status(e.message, true));
