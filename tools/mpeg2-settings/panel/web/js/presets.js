// The user's own presets by name: in the folder the panel was given with --presets
// when there is one (the server reads and writes it; the page names a preset, never a
// path), else in this browser's storage, as the panel's preset text with the name and
// description the user chose.
import { call } from './api.js';

const kKey = 'mpeg2-settings.presets';

function read() {
  try {
    const list = JSON.parse(localStorage.getItem(kKey));
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

const inBrowser = {
  where: 'in this browser',
  async list() { return read().sort((a, b) => a.name.localeCompare(b.name)); },
  async save(name, description) {
    const preset = JSON.parse(await call('GET', '/api/preset'));
    preset.name = name;
    preset.description = description;
    const others = read().filter((p) => p.name !== name);
    localStorage.setItem(kKey, JSON.stringify([...others,
      { name, description, text: JSON.stringify(preset, null, 2) }]));
  },
  open(name) { return call('POST', '/api/preset', read().find((p) => p.name === name).text); },
  async remove(name) { localStorage.setItem(kKey, JSON.stringify(read().filter((p) => p.name !== name))); },
};

const inFolder = {
  where: 'in the panel\'s presets folder',
  async list() { return (await call('GET', '/api/presets')).presets; },
  async save(name, description) { await call('POST', '/api/presets', { name, description }); },
  open(name) { return call('POST', '/api/presets/open', { name }); },
  // By name, as the file was saved: the server finds the file.
  async remove(name) { await call('POST', '/api/presets/delete', { name }); },
};

// Which of the two the panel offers.
export async function store() {
  const { folder } = await call('GET', '/api/presets');
  return folder ? inFolder : inBrowser;
}
