// The user's own presets, kept by name in this browser's storage: the preset's text
// as the panel gives it, with the name and description the user chose.
const kKey = 'mpeg2-settings.presets';

function read() {
  try {
    const list = JSON.parse(localStorage.getItem(kKey));
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

export const list = () => read().sort((a, b) => a.name.localeCompare(b.name));
export const find = (name) => read().find((p) => p.name === name) ?? null;

export function save(name, description, text) {
  const preset = JSON.parse(text);
  preset.name = name;
  preset.description = description;
  const others = read().filter((p) => p.name !== name);
  localStorage.setItem(kKey, JSON.stringify([...others, { name, description, text: JSON.stringify(preset, null, 2) }]));
}

export function remove(name) {
  localStorage.setItem(kKey, JSON.stringify(read().filter((p) => p.name !== name)));
}
