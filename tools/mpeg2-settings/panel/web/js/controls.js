// One row per property, a control per class, updated in place so that focus and
// position survive every refresh.

// The text the tool's set and preview commands take for a control's value.
export function valueText(p, control) {
  if (p.class === 'bool') return control.checked ? 'on' : 'off';
  if (p.class === 'enum') {
    const c = p.choices.find((c) => String(c.id) === control.value);
    return c ? c.label : control.value;
  }
  return control.value;
}

// A float as a person types it: 3.8, not the 3.8000000000000003 the double holds.
function numberText(p) {
  return p.class === 'float' && typeof p.value === 'number' ? String(Number(p.value.toPrecision(12)))
    : String(p.value);
}

// How a value reads: a choice by its label, numbers as they are.
export function shownValue(p, value) {
  if (value === null || value === undefined) return '(none)';
  if (p.class === 'enum') return p.choices.find((c) => c.id === value)?.label ?? String(value);
  if (p.class === 'bool') return value ? 'on' : 'off';
  return typeof value === 'number' ? String(Number(value.toPrecision(12))) : String(value);
}

// The page follows the plug-in's published word when the tool gives one, and the
// host's documented rule on the flag word otherwise.
export function applies(p) {
  if (typeof p.applies === 'boolean') return p.applies;
  return p.flags === 0 || (p.flags & 1) !== 0;
}

function el(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  Object.assign(e, props);
  for (const c of children) e.append(c);
  return e;
}

function makeControl(p) {
  const id = `prop-${p.id}`;
  if (p.class === 'bool') {
    const c = el('input', { type: 'checkbox', id });
    c.setAttribute('role', 'switch');
    return c;
  }
  if (p.class === 'enum' || p.class === 'enumlong') return el('select', { id });
  return el('input', { type: 'number', id, step: p.class === 'float' ? 'any' : '1' });
}

function fillChoices(select, p) {
  const items = p.class === 'enum'
    ? p.choices.map((c) => [String(c.id), c.label])
    : p.choices.map((n) => [String(n), String(n)]);
  const now = [...select.options].map((o) => [o.value, o.textContent]);
  if (JSON.stringify(now) !== JSON.stringify(items)) {
    select.replaceChildren(...items.map(([v, t]) => el('option', { value: v, textContent: t })));
  }
}

// Brings a row in line with the property's state.
export function updateRow(row, p, nameOf = String) {
  const control = row.control;
  if (p.class === 'bool') {
    control.checked = p.value === true;
  } else if (p.class === 'enum' || p.class === 'enumlong') {
    fillChoices(control, p);
    control.value = p.value === null ? '' : String(p.value);
  } else {
    if (p.min !== undefined) { control.min = p.min; control.max = p.max; }
    control.value = numberText(p);
  }
  const live = applies(p);
  row.element.classList.toggle('inactive', !live);
  control.disabled = !live;
  row.range.textContent = p.min !== undefined ? `${p.min} – ${p.max}` : '';
  row.unit.textContent = p.unit ?? '';
  row.reason.textContent = live ? '' : (p.reason ?? 'does not apply now');
  const about = [p.description ?? ''];
  if (p.default !== undefined && p.default !== null) about.push(`Default: ${shownValue(p, p.default)}.`);
  if (p.depends?.length) about.push(`Depends on ${p.depends.map(nameOf).join(', ')}.`);
  if (p.refreshes?.length) about.push(`An edit refreshes ${p.refreshes.map(nameOf).join(', ')}.`);
  row.desc.textContent = about.filter(Boolean).join(' ');
  control.title = p.description ?? '';
  row.property = p;
}

export function makeRow(p, onChange, nameOf) {
  const control = makeControl(p);
  const label = el('label', { htmlFor: control.id, className: 'name', textContent: p.name });
  const desc = el('span', { id: `desc-${p.id}`, className: 'desc' });
  control.setAttribute('aria-describedby', `desc-${p.id} reason-${p.id} note-${p.id}`);
  const row = {
    control,
    unit: el('span', { className: 'unit' }),
    range: el('span', { className: 'range' }),
    reason: el('span', { className: 'reason', id: `reason-${p.id}` }),
    note: el('span', { className: 'note', id: `note-${p.id}` }),
    desc,
  };
  row.element = el('div', { className: 'row', id: `row-${p.id}` }, label,
    el('span', { className: 'control' }, control, row.unit), row.range, row.reason, row.note, desc);
  row.element.dataset.id = p.id;
  control.addEventListener('change', () => onChange(row.property, control));
  updateRow(row, p, nameOf);
  return row;
}

export function groupSection(g) {
  const h = el('h2', { id: `group-${g.id}`, textContent: g.name, title: g.description ?? '' });
  return el('section', { className: 'group' }, h);
}
