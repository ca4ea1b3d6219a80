// The pictures beside the numbers: the GOP, the bitrates on one scale, the record.
import { applies } from './controls.js';
const SVG = 'http://www.w3.org/2000/svg';

function svg(tag, attrs = {}, text) {
  const e = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

const byKey = (props, key) => props.find((p) => p.key === key);

// Pictures of one GOP in display order: I first, an anchor (P) every M, B between.
export function gopPictures(n, m) {
  const types = [];
  for (let i = 0; i < n; ++i) types.push(i === 0 ? 'I' : i % m === 0 ? 'P' : 'B');
  return types;
}

// An SVG drawn at its own size: text stays at the size set in the style sheet, and
// the picture shrinks only where its box is narrower.
function picture(width, height, attrs) {
  return svg('svg', { viewBox: `0 0 ${width} ${height}`, width, height, role: 'img', ...attrs });
}

export function drawGop(box, text, props) {
  const n = byKey(props, 'kPropNFrames')?.value;
  const m = byKey(props, 'kPropMFrames')?.value;
  const closedEvery = byKey(props, 'kPropClosedGOPEvery')?.value ?? 0;
  if (!n || !m) { box.replaceChildren(); text.textContent = ''; return; }
  const types = gopPictures(n, m);
  // Rows of at most 10 pictures, then the next GOP's I-picture after the boundary.
  const size = 24, gap = 3, perRow = 10, step = size + gap;
  const all = [...types.map((t) => ({ t, next: false })), { t: 'I', next: true }];
  const rowsNeeded = Math.ceil(all.length / perRow);
  const width = perRow * step + 8;
  const root = picture(width, rowsNeeded * (step + 4) + 18, { class: 'gop',
    'aria-label': `GOP of ${n}: ${types.join(' ')}` });
  all.forEach(({ t, next }, i) => {
    const x = 4 + (i % perRow) * step, y = 2 + Math.floor(i / perRow) * (step + 4);
    const g = svg('g', { class: `pic pic-${t}${next ? ' next' : ''}` });
    if (!next) g.dataset.type = t;
    g.append(svg('rect', { x, y, width: size, height: size, rx: 3 }));
    g.append(svg('text', { x: x + size / 2, y: y + size * 0.7, 'text-anchor': 'middle' }, t));
    if (next) {
      root.append(svg('line', { x1: x - gap / 2, x2: x - gap / 2, y1: y - 2, y2: y + size + 2,
        class: closedEvery > 0 ? 'boundary closed' : 'boundary' }));
    }
    root.append(g);
  });
  root.append(svg('text', { x: 4, y: rowsNeeded * (step + 4) + 12, class: 'axis' },
    `display order, ${n} pictures, then the next GOP`));
  box.replaceChildren(root);
  const closed = closedEvery > 0 ? `closed every ${closedEvery}` : 'open';
  text.textContent = `N ${n} · M ${m} · ${closed}`;
}

// One line per rate, each with its own label, on the level's scale in Mbit/s; the
// VBV buffer, a size in Mbit, gets a scale of its own below.
export function drawRates(box, text, props) {
  const keys = [['kPropMinBitrate', 'min'], ['kPropTargetBitrate', 'target'],
    ['kPropMaxBitrate', 'max'], ['kPropBitrate', 'CBR']];
  const marks = keys.map(([k, name]) => ({ p: byKey(props, k), name }))
    .filter((m) => m.p && applies(m.p));
  const maxRate = byKey(props, 'kPropMaxBitrate');
  if (!maxRate) { box.replaceChildren(); text.textContent = ''; return; }
  // The range the plug-in publishes for the maximum is the level's ceiling.
  const ceiling = maxRate.max;
  const w = 270, labelWidth = 100, line = 18;
  const left = labelWidth, right = w - 8;
  const scale = (v, top) => left + (Math.min(v, top) / top) * (right - left);
  const vbvP = byKey(props, 'kPropVBVBufferSize');
  const height = (marks.length + 1) * line + (vbvP ? 2 * line : 0) + 8;
  const root = picture(w, height, { class: 'rates',
    'aria-label': `Bitrates in Mbit/s against the level's ${ceiling}, and the VBV buffer` });
  const rowAt = (i) => 4 + i * line;
  const track = (y, cls = 'track') => svg('rect', { x: left, y: y + 5, width: right - left, height: 6, class: cls });
  marks.forEach((m, i) => {
    const y = rowAt(i);
    root.append(svg('text', { x: 0, y: y + 12, class: `label label-${m.name}` }, `${m.name} ${m.p.value}`));
    root.append(track(y));
    const x = scale(m.p.value, ceiling);
    root.append(svg('line', { x1: x, x2: x, y1: y + 1, y2: y + 15, class: `mark mark-${m.name}` }));
  });
  const cy = rowAt(marks.length);
  root.append(svg('text', { x: 0, y: cy + 12, class: 'label axis' }, `level ${ceiling}`));
  root.append(track(cy, 'allowed'));
  if (vbvP) {
    const vbv = vbvP.value, vbvMbit = (vbv * 2 * 1024 * 8) / 1e6;
    const maxMbit = ((vbvP.max ?? vbv) * 2 * 1024 * 8) / 1e6;
    const y = rowAt(marks.length + 1) + 6;
    root.append(svg('text', { x: 0, y: y + 12, class: 'label label-vbv' }, `VBV ${vbvMbit.toFixed(2)}`));
    root.append(track(y));
    root.append(svg('rect', { x: left, y: y + 5, width: scale(vbvMbit, maxMbit) - left, height: 6, class: 'vbv' }));
    root.append(svg('text', { x: 0, y: y + line + 10, class: 'axis' },
      `Mbit of ${maxMbit.toFixed(2)} allowed (${vbv} × 2 KB)`));
  }
  box.replaceChildren(root);
  text.textContent = 'Rates in Mbit/s; the buffer in Mbit, on its own scale.';
}

export function drawRecord(body, summary, record, marked) {
  const rows = Object.entries(record.fields).map(([name, value]) => {
    const tr = document.createElement('tr');
    tr.dataset.field = name;
    if (marked.includes(name)) tr.className = 'moved';
    const th = document.createElement('th');
    th.textContent = name;
    const td = document.createElement('td');
    td.textContent = Array.isArray(value) ? value.map((r) => `[${r.join(' ')}]`).join(' ') : String(value);
    tr.append(th, td);
    return tr;
  });
  body.replaceChildren(...rows);
  summary.textContent = `(${record.size} bytes, ${marked.length} field(s) moved by the last change)`;
}
