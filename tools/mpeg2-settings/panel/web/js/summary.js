// What the user will get, in one line: the stream the settings describe, and how it
// stands against the target last picked.
import { applies, shortName, shownValue } from './controls.js';

const byKey = (props, key) => props.find((p) => p.key === key);
const label = (props, key) => {
  const p = byKey(props, key);
  return p ? shownValue(p, p.value) : '?';
};

function scan(props) {
  const order = byKey(props, 'kPropFieldOrder');
  const pulldown = byKey(props, 'kPropPulldown');
  if (pulldown && applies(pulldown) && pulldown.value !== 0) {
    return `progressive with ${shownValue(pulldown, pulldown.value)} pulldown`;
  }
  if (!order || order.value === 0) return 'progressive';
  return `interlaced, ${shownValue(order, order.value).toLowerCase()} field first`;
}

// The pixel aspect's label names the picture's shape ("Standard 4:3 (0.909)");
// square pixels take the frame's own.
function displayAspect(props) {
  const par = byKey(props, 'kPropPixelAspectRatio');
  const text = par ? shownValue(par, par.value) : '';
  const named = /(\d+(?:\.\d+)?:\d+)/.exec(text);
  if (named) return named[1];
  const w = byKey(props, 'kPropFrameWidth')?.value, h = byKey(props, 'kPropFrameHeight')?.value;
  if (!w || !h) return '?';
  const gcd = (a, b) => (b ? gcd(b, a % b) : a);
  return `${w / gcd(w, h)}:${h / gcd(w, h)}`;
}

// The rate the stream averages: CBR's bitrate, or VBR's target.
function rates(props) {
  const cbr = byKey(props, 'kPropBitrate');
  if (cbr && applies(cbr)) return { text: `CBR ${cbr.value} Mbit/s`, average: cbr.value };
  const target = byKey(props, 'kPropTargetBitrate')?.value;
  const max = byKey(props, 'kPropMaxBitrate')?.value;
  return { text: `VBR ${target} Mbit/s, max ${max}`, average: target };
}

export function summaryParts(props) {
  const r = rates(props);
  return [
    ['profile', `${label(props, 'kPropProfile')}@${label(props, 'kPropLevel')}`],
    ['frame', `${label(props, 'kPropFrameWidth')} × ${label(props, 'kPropFrameHeight')}, ` +
      `${label(props, 'kPropFrameRate')} fps`],
    ['scan', scan(props)],
    ['aspect', `${displayAspect(props)} display`],
    ['rates', r.text],
    ['size', `${(r.average * 60 / 8).toFixed(1)} MB/min`],
  ];
}

// The properties whose value differs from what the target left.
export function targetStanding(target, props) {
  if (!target) return '';
  const changed = props.filter((p) => p.id in target.values &&
    JSON.stringify(target.values[p.id]) !== JSON.stringify(p.value));
  if (changed.length === 0) return target.title;
  const names = changed.slice(0, 3).map(shortName).join(', ');
  return `${target.title}; changed: ${names}${changed.length > 3 ? ` and ${changed.length - 3} more` : ''}`;
}

// The delivery limits of the target that the settings break, in the words verify
// --target would use on the stream; '' when they break none.
export function deliveryBreaks(delivery) {
  if (!delivery || delivery.broken.length === 0) return '';
  const what = delivery.broken.map((b) => b.detail).join('; ');
  return `breaks ${delivery.broken.length === 1 ? 'a limit' : `${delivery.broken.length} limits`} of ${delivery.name}: ${what}`;
}
