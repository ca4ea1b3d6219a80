// What a change moved, in one shape whoever reports it: the set command's "changed"
// list (an edit, and its preview, which is the same edit put back), or two states of
// the page compared (undo, a preset, another tab). Each item is
// {id, value?, choices?, range?, applies?}, every aspect as {before, after}.
import { applies, shortName, shownValue } from './controls.js';

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// The tool's applies aspect is the flag word; the page says only whether the
// property applies, so a flag change that leaves that alone is no change here.
function appliesByFlags(flags) {
  return applies({ flags });
}

export function fromSetJson(changed) {
  const items = [];
  for (const c of changed) {
    const item = { id: c.id };
    for (const aspect of ['value', 'choices', 'range']) if (aspect in c) item[aspect] = c[aspect];
    if ('applies' in c) {
      const before = appliesByFlags(c.applies.before), after = appliesByFlags(c.applies.after);
      if (before !== after) item.applies = { before, after };
    }
    if (Object.keys(item).length > 1) items.push(item);
  }
  return items;
}

export function fromStates(before, after) {
  const items = [];
  for (const p of after) {
    const q = before.find((x) => x.id === p.id);
    if (!q || p.class === 'group') continue;
    const item = { id: p.id };
    if (!same(q.value, p.value)) item.value = { before: q.value, after: p.value };
    if (!same(q.choices, p.choices)) item.choices = { before: q.choices, after: p.choices };
    if (q.min !== p.min || q.max !== p.max) {
      item.range = { before: { min: q.min, max: q.max }, after: { min: p.min, max: p.max } };
    }
    if (applies(q) !== applies(p)) item.applies = { before: applies(q), after: applies(p) };
    if (Object.keys(item).length > 1) items.push(item);
  }
  return items;
}

// Moved: what the user would find different in the control; greying alone is not.
export const moves = (item) => 'value' in item || 'choices' in item || 'range' in item;

function choiceCountText(before, after) {
  const n = (after?.length ?? 0) - (before?.length ?? 0);
  if (n > 0) return `${n} more choice${n === 1 ? '' : 's'}`;
  if (n < 0) return `${-n} fewer choice${n === -1 ? '' : 's'}`;
  return 'choices renamed';
}

// "Frame Height 480 → 576", "Frame Width up to 1920", "Bitrate now applies".
export function changeText(item, p) {
  const name = p ? shortName(p) : String(item.id);
  const parts = [];
  if (item.value) {
    const before = { ...p, choices: item.choices?.before ?? p?.choices };
    const after = { ...p, choices: item.choices?.after ?? p?.choices };
    parts.push(`${shownValue(before, item.value.before)} → ${shownValue(after, item.value.after)}`);
  } else if (item.range) {
    const { min, max } = item.range.after;
    parts.push(min === item.range.before.min ? `up to ${max}` : `${min} – ${max}`);
  } else if (item.choices) {
    parts.push(choiceCountText(item.choices.before, item.choices.after));
  }
  if (item.applies) parts.push(item.applies.after ? 'now applies' : 'greyed');
  return `${name} ${parts.join(', ')}`;
}

// The edited property first, then the others in the plug-in's order.
export function changeList(items, propsById, editedId) {
  const ordered = [...items.filter((i) => i.id === editedId), ...items.filter((i) => i.id !== editedId)];
  return ordered.map((i) => changeText(i, propsById.get(i.id)));
}
