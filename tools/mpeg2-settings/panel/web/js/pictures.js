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

export function drawGop(box, text, props) {
  const n = byKey(props, 'kPropNFrames')?.value;
  const m = byKey(props, 'kPropMFrames')?.value;
  const closedEvery = byKey(props, 'kPropClosedGOPEvery')?.value ?? 0;
  if (!n || !m) { box.replaceChildren(); text.textContent = ''; return; }
  const types = gopPictures(n, m);
  // Rows of at most 16 pictures, then the next GOP's I-picture after the boundary.
  const size = 24, gap = 3, perRow = 16, step = size + gap;
  const all = [...types.map((t) => ({ t, next: false })), { t: 'I', next: true }];
  const rowsNeeded = Math.ceil(all.length / perRow);
  const width = Math.min(all.length, perRow) * step + 8;
  const root = svg('svg', { viewBox: `0 0 ${width} ${rowsNeeded * (step + 4) + 14}`, role: 'img',
    class: 'gop', 'aria-label': `GOP of ${n}: ${types.join(' ')}` });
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
  root.append(svg('text', { x: 4, y: rowsNeeded * (step + 4) + 10, class: 'axis' },
    `display order, ${n} pictures, then the next GOP`));
  box.replaceChildren(root);
  const closed = closedEvery > 0 ? `closed every ${closedEvery}` : 'open';
  text.textContent = `N ${n} · M ${m} · ${closed}`;
}

export function drawRates(box, text, props) {
  const keys = [['kPropMinBitrate', 'min'], ['kPropTargetBitrate', 'target'],
    ['kPropMaxBitrate', 'max'], ['kPropBitrate', 'CBR']];
  const marks = keys.map(([k, name]) => ({ p: byKey(props, k), name }))
    .filter((m) => m.p && applies(m.p));
  const maxRate = byKey(props, 'kPropMaxBitrate');
  if (!maxRate) { box.replaceChildren(); return; }
  // The range the plug-in publishes for the maximum is the level's ceiling.
  const ceiling = maxRate.max;
  const vbv = byKey(props, 'kPropVBVBufferSize')?.value;
  const vbvMbit = vbv ? (vbv * 2 * 1024 * 8) / 1e6 : 0;
  const top = Math.max(ceiling, vbvMbit) * 1.05;
  const w = 280, left = 8, scale = (v) => left + (v / top) * (w - 2 * left);
  const root = svg('svg', { viewBox: `0 0 ${w} 96`, role: 'img', class: 'rates',
    'aria-label': 'Bitrates and VBV buffer on one scale' });
  root.append(svg('line', { x1: left, x2: w - left, y1: 40, y2: 40, class: 'axis-line' }));
  root.append(svg('rect', { x: scale(0), y: 33, width: scale(ceiling) - scale(0), height: 14,
    class: 'allowed' }));
  marks.forEach((m, i) => {
    const x = scale(m.p.value);
    root.append(svg('line', { x1: x, x2: x, y1: 28, y2: 52, class: `mark mark-${m.name}` }));
    const anchor = x < 40 ? 'start' : x > w - 40 ? 'end' : 'middle';
    root.append(svg('text', { x, y: i % 2 ? 64 : 24, 'text-anchor': anchor, class: 'label' },
      `${m.name} ${m.p.value}`));
  });
  const cx = scale(ceiling);
  root.append(svg('line', { x1: cx, x2: cx, y1: 20, y2: 56, class: 'mark ceiling' }));
  root.append(svg('text', { x: cx, y: 12, 'text-anchor': 'end',
    class: 'label' }, `level ${ceiling}`));
  if (vbv) {
    root.append(svg('rect', { x: scale(0), y: 74, width: scale(vbvMbit) - scale(0), height: 8,
      class: 'vbv' }));
    root.append(svg('text', { x: left, y: 94, class: 'label' },
      `VBV ${vbv} × 2 KB = ${vbvMbit.toFixed(2)} Mbit`));
  }
  box.replaceChildren(root);
  text.textContent = 'Mbps (bitrates) and Mbit (buffer) on one scale';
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
