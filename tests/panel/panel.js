// Starts `mpeg2-settings panel` for a test and stops it afterwards.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';

export const program = process.env.MPEG2_SETTINGS ?? '../../build/bin/mpeg2-settings';

// A test that fails half-way must not leave a panel serving.
const running = new Set();
process.on('exit', () => { for (const child of running) child.kill('SIGKILL'); });

export async function startPanel(args = [], env = {}) {
  const child = spawn(program, ['panel', ...args],
    { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, ...env } });
  running.add(child);
  child.on('exit', () => running.delete(child));
  const lines = createInterface({ input: child.stdout });
  const [line] = await Promise.race([
    once(lines, 'line'),
    once(child, 'exit').then(([code]) => { throw new Error(`panel exited with ${code}`); }),
  ]);
  const m = /^panel: (http:\/\/127\.0\.0\.1:(\d+)\/)#token=([0-9a-f]{32})$/.exec(line);
  if (!m) throw new Error(`unexpected first line: ${line}`);
  return {
    url: m[0].slice('panel: '.length),
    base: m[1],
    port: Number(m[2]),
    token: m[3],
    child,
    async stop() {
      if (child.exitCode !== null) return child.exitCode;
      child.kill('SIGTERM');
      const [code] = await once(child, 'exit');
      return code;
    },
  };
}
