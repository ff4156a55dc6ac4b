// An X server of the test's own (Xvfb, on the display number it picks), a
// program on it, its screen read back with xwd and keys typed with xdotool:
// for browsers that playwright-core does not drive (Debian's Firefox).
import { spawn, spawnSync } from 'node:child_process';

import { until } from './page_session.mjs';

// The screen as xwd writes it (ZPixmap, 24 or 32 bits a pixel, either byte
// order, masks as Xvfb's TrueColor visual gives them):
// { width, height, colourAt(x, y) -> [r, g, b] }.
export function readXwd(file) {
  const field = (index) => file.readUInt32BE(4 * index);
  const [headerSize, width, height, byteOrder, bitsPerPixel, bytesPerLine] = [0, 4, 5, 7, 11, 12].map(field);
  const masks = [14, 15, 16].map(field); // red, green, blue
  const colourCount = field(19);
  const pixelsAt = headerSize + 12 * colourCount;
  const bytesPerPixel = bitsPerPixel / 8;
  const shiftOf = (mask) => 31 - Math.clz32(mask & -mask);
  const colourAt = (x, y) => {
    const at = pixelsAt + y * bytesPerLine + x * bytesPerPixel;
    let pixel = 0;
    for (let i = 0; i < bytesPerPixel; i++) {
      const byte = file[at + (byteOrder === 0 ? i : bytesPerPixel - 1 - i)];
      pixel += byte * 2 ** (8 * i);
    }
    return masks.map((mask) => (pixel & mask) >>> shiftOf(mask));
  };
  return { width, height, colourAt };
}

// Starts Xvfb with a screen of `width` x `height`; stopped through the child.
export async function startXServer(width, height) {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let printed = '';
    server.stdio[3].on('data', (bytes) => {
      printed += bytes;
      if (printed.includes('\n')) resolve(`:${printed.trim()}`);
    });
    server.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  const environment = { ...process.env, DISPLAY: display };
  const run = (command, args) => {
    const done = spawnSync(command, args, { env: environment, maxBuffer: 64 << 20 });
    if (done.status !== 0) throw new Error(`${command} ${args.join(' ')}: ${done.error ?? done.stderr}`);
    return done.stdout;
  };
  return {
    display,
    environment,
    screen: () => readXwd(run('xwd', ['-root', '-silent'])),
    // The first window of process `pid` that shows, and its size.
    windowOf: (pid) =>
      until(() => {
        const found = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { env: environment });
        const window = found.stdout.toString().split('\n')[0];
        if (!window) return null;
        const shape = run('xdotool', ['getwindowgeometry', '--shell', window]).toString();
        const [width, height] = ['WIDTH', 'HEIGHT'].map((name) => Number(shape.match(new RegExp(`${name}=(\\d+)`))[1]));
        return { window, width, height };
      }, `a window of process ${pid}`, 60000),
    key: (window, key) => run('xdotool', ['key', '--window', window, key]),
    stop: () => server.kill(),
  };
}
