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

// The text set takes for a value the page holds (a default, a peeked choice).
export function valueTextOf(p, value) {
  if (p.class === 'bool') return value ? 'on' : 'off';
  if (p.class === 'enum') return p.choices.find((c) => c.id === value)?.label ?? String(value);
  return String(value);
}

// A float as a person types it: 3.8, not the 3.8000000000000003 the double holds.
function numberText(p) {
  return p.class === 'float' && typeof p.value === 'number' ? String(Number(p.value.toPrecision(12)))
    : String(p.value);
}

// How a value reads: a choice by its label, numbers as they are.
export function shownValue(p, value) {
  if (value === null || value === undefined) return '(none)';
  if (p.class === 'enum') return p.choices?.find((c) => c.id === value)?.label ?? String(value);
  if (p.class === 'bool') return value ? 'on' : 'off';
  return typeof value === 'number' ? String(Number(value.toPrecision(12))) : String(value);
}

// The plug-in's names carry their unit in brackets ("Frame Width [pixels]"); the
// row shows the unit once, after the control, so the label goes without it.
export function shortName(p) {
  return p.name.replace(/\s*\[[^\]]*\]$/, '');
}

// The page follows the plug-in's published word when the tool gives one, and the
// host's documented rule on the flag word otherwise.
export function applies(p) {
  if (typeof p.applies === 'boolean') return p.applies;
  return p.flags === 0 || (p.flags & 1) !== 0;
}

export function el(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  Object.assign(e, props);
  for (const c of children) e.append(c);
  return e;
}

function makeControl(p) {
  const id = `prop-${p.id}`;
  if (p.never) return el('output', { id });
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

export const hasChoices = (p) => (p.class === 'enum' || p.class === 'enumlong') && !p.never;

// Puts the control back to the plug-in's value.
export function showValue(row, p) {
  const control = row.control;
  row.typing = false;
  row.held.textContent = '';
  if (p.never) control.value = shownValue(p, p.value);
  else if (p.class === 'bool') control.checked = p.value === true;
  else if (hasChoices(p)) {
    fillChoices(control, p);
    control.value = p.value === null ? '' : String(p.value);
  } else {
    if (p.min !== undefined) { control.min = p.min; control.max = p.max; }
    const before = control.value;
    control.value = numberText(p);
    // The browser drops the selection and moves the caret when the value changes
    // under it; selected, the new value is replaced by the next key, not joined.
    if (control.value !== before && control === document.activeElement) control.select();
  }
}

// Typing not yet applied over a value that moved meanwhile: the typing stays, the
// row says what the plug-in has now, and Escape (showValue) takes that.
function holdValue(row, p, cause) {
  row.held.textContent =
    `changed ${cause} to ${shownValue(p, p.value)}; Enter applies yours, Escape takes it`;
}

// Brings a row in line with the property's state; `cause` says who moved a value
// the user is typing over.
export function updateRow(row, p, nameOf = String, cause = 'meanwhile') {
  const live = applies(p);
  // Typing not yet applied stays through any refresh; a greyed field can apply none.
  if (!row.typing || !live) showValue(row, p);
  else if (p.value === row.typedOver) row.held.textContent = '';
  else if (p.value !== row.property.value) holdValue(row, p, cause);
  row.element.classList.toggle('inactive', !live);
  if (!p.never) row.control.disabled = !live;
  row.range.textContent = p.min !== undefined && !p.never ? `${p.min} – ${p.max}` : '';
  row.unit.textContent = p.unit ?? '';
  row.reason.textContent = live ? '' : (p.reason ?? 'does not apply now');
  // A greyed control takes no focus, so its reason does: Tab reaches why.
  if (live) row.reason.removeAttribute('tabindex'); else row.reason.tabIndex = 0;
  const about = [p.description ?? ''];
  if (p.default !== undefined && p.default !== null) about.push(`Default: ${shownValue(p, p.default)}.`);
  if (p.depends?.length) about.push(`Depends on ${p.depends.map(nameOf).join(', ')}.`);
  if (p.refreshes?.length) about.push(`An edit refreshes ${p.refreshes.map(nameOf).join(', ')}.`);
  row.desc.textContent = about.filter(Boolean).join(' ');
  row.control.title = p.description ?? '';
  const atDefault = p.default === null || p.default === undefined || p.default === p.value;
  row.reset.hidden = atDefault || p.never || !live;
  if (!row.reset.hidden) {
    row.reset.setAttribute('aria-label', `Reset ${shortName(p)} to its default, ${shownValue(p, p.default)}`);
    row.reset.title = `Back to the default, ${shownValue(p, p.default)}`;
  }
  if (row.peek) row.peek.disabled = !live;
  row.property = p;
}

// Says beside the control what went wrong with it, and where assistive technology
// looks for it.
export function showError(row, message) {
  row.error.textContent = message;
  if (message) row.control.setAttribute('aria-invalid', 'true');
  else row.control.removeAttribute('aria-invalid');
}

export function makeRow(p, handlers, nameOf) {
  const control = makeControl(p);
  const label = el('label', { htmlFor: control.id, className: 'name', textContent: shortName(p) });
  const desc = el('span', { id: `desc-${p.id}`, className: 'desc' });
  control.setAttribute('aria-describedby',
    `error-${p.id} held-${p.id} reason-${p.id} note-${p.id} desc-${p.id}`);
  const row = {
    control,
    unit: el('span', { className: 'unit' }),
    range: el('span', { className: 'range' }),
    reason: el('span', { className: 'reason', id: `reason-${p.id}` }),
    note: el('span', { className: 'note', id: `note-${p.id}` }),
    error: el('span', { className: 'error', id: `error-${p.id}`, role: 'alert' }),
    held: el('span', { className: 'held', id: `held-${p.id}`, role: 'status' }),
    reset: el('button', { type: 'button', className: 'reset', textContent: '↺' }),
    desc,
  };
  const tools = el('span', { className: 'tools' }, row.reset);
  if (hasChoices(p)) {
    row.peek = el('button', { type: 'button', className: 'peek', textContent: 'What would change?' });
    row.peek.setAttribute('aria-expanded', 'false');
    row.peek.addEventListener('click', () => handlers.peek(row.property));
    tools.prepend(row.peek);
  }
  row.element = el('div', { className: 'row', id: `row-${p.id}` }, label,
    el('span', { className: 'control' }, control, row.unit), row.range, tools,
    row.error, row.held, row.reason, row.note, desc);
  row.element.dataset.id = p.id;
  row.element.dataset.search = `${p.name} ${p.key} ${p.description ?? ''}`.toLowerCase();
  // The browser sends no change when typing ends on the text the field began with,
  // though the plug-in's value may have moved meanwhile: Enter and leaving the field
  // apply typing themselves.
  const commit = () => {
    if (!row.typing) return;
    row.typing = false;
    handlers.change(row.property, control);
  };
  control.addEventListener('input', () => {
    if (control.type !== 'number') return;
    if (!row.typing) row.typedOver = row.property.value;
    row.typing = true;
  });
  control.addEventListener('keydown', (e) => { if (e.key === 'Enter') commit(); });
  control.addEventListener('blur', commit);
  control.addEventListener('change', () => {
    if (control.type === 'number') commit();
    else handlers.change(row.property, control);
  });
  row.reset.addEventListener('click', () => handlers.reset(row.property));
  updateRow(row, p, nameOf);
  return row;
}

export function groupSection(g, folded) {
  const button = el('button', { type: 'button', className: 'fold', textContent: g.name,
    title: g.description ?? '' });
  button.setAttribute('aria-expanded', String(!folded));
  const body = el('div', { className: 'group-body', id: `group-body-${g.id}`, hidden: folded });
  button.setAttribute('aria-controls', body.id);
  button.addEventListener('click', () => setFolded(section, button.getAttribute('aria-expanded') === 'true'));
  const section = el('section', { className: 'group', id: `group-${g.id}` },
    el('h2', {}, button), body);
  section.body = body;
  section.button = button;
  return section;
}

export function setFolded(section, folded) {
  section.button.setAttribute('aria-expanded', String(!folded));
  section.body.hidden = folded;
}
