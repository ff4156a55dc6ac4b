// What the page's tests know of the screens it shows, wherever they see them
// (headless Chromium's screenshots, an X server's): their sizes, the VGA's
// text colours, and the same program's frames and farewell from the capture
// tool, to compare with.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { readPng } from './png.mjs';
import { repository } from './page_session.mjs';

const capture = process.env.DUSKHORIZON_CAPTURE ?? join(repository, 'build/bin/duskhorizon-capture');

export const PictureWidth = 320;
export const PictureHeight = 200;
export const TextWidth = 720;
export const TextHeight = 400;
export const CellWidth = 9;
export const CellHeight = 16;
export const PulsingEntry = 8;
export const FarewellRows = 16;
export const CursorRow = 17; // from 1

// The VGA's 16 text colours, as every VGA shows them.
export const TextColours = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa, 0x555555,
  0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
].map((hex) => [hex >> 16, (hex >> 8) & 0xff, hex & 0xff]);

// Frames 1 to 3 and the farewell screen as compiled in, from the capture tool.
export function headlessReference() {
  const folder = mkdtempSync(join(tmpdir(), 'duskhorizon-page-test-'));
  try {
    const frames = [1, 2, 3].map((frame) => join(folder, `frame-${frame}.png`));
    const run = spawnSync(capture, ['--key', '5:a', ...frames.flatMap((file, i) => ['--png', `${i + 1}:${file}`])]);
    assert.equal(run.status, 0, `${capture}: ${run.stderr}`);
    assert.equal(spawnSync(capture, ['--dump-artwork', folder]).status, 0);
    return {
      frames: frames.map((file) => readPng(readFileSync(file))),
      farewell: readFileSync(join(folder, 'farewell.bin')),
    };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Frames `first` to `last` of the title as the capture tool draws them at
// 4:3 with the window's scaler: 960 x 720, the page's own scaler and colours.
export function headlessFourByThreeFrames(first, last) {
  const folder = mkdtempSync(join(tmpdir(), 'duskhorizon-page-test-'));
  try {
    const numbers = Array.from({ length: last - first + 1 }, (_, i) => first + i);
    const run = spawnSync(capture, ['--aspect', '4:3', '--key', `${last + 1}:a`,
      ...numbers.flatMap((frame) => ['--png', `${frame}:${join(folder, `frame-${frame}.png`)}`])]);
    assert.equal(run.status, 0, `${capture}: ${run.stderr}`);
    return new Map(numbers.map((frame) => [frame, readPng(readFileSync(join(folder, `frame-${frame}.png`)))]));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Pixels of the title picture (assets/title.png) over the clouds, in its
// own colours that neither pulse nor fade, each among neighbours of its own
// colour, so scaling cannot blend them; as frame 1 shows them.
export function stillPicturePoints({ frames }) {
  const title = readPng(readFileSync(join(repository, 'assets/title.png')));
  const steady = (entry) => entry !== 0 && entry !== PulsingEntry && (entry < 9 || entry > 49);
  const points = [];
  for (let y = 2; y < PictureHeight - 2; y += 3) {
    for (let x = 2; x < PictureWidth - 2; x += 3) {
      const entry = title.entryAt(x, y);
      const still = steady(entry) &&
        [-1, 0, 1].every((dy) => [-1, 0, 1].every((dx) => title.entryAt(x + dx, y + dy) === entry));
      if (still) points.push({ x, y, colour: frames[0].colourAt(x, y) });
    }
  }
  return points;
}

export const pictureColour = (screen, { x, y }) => screen.colourAt(x + 0.5, y + 0.5, PictureWidth, PictureHeight);

// The still points a screen shows in other colours than their own (none
// where it shows the title at 4:3).
export const wrongStillPoints = (screen, points) =>
  points.filter((point) => pictureColour(screen, point).join() !== point.colour.join());

// The farewell's blocks as shown: each shows its cell's foreground where it
// covers the cell, its background elsewhere (a full block all over, a half
// block in its half). Only the cells whose columns are `shownColumns` (all
// of them unless told); counts the cells checked, by character.
const BlockCovers = { 0xdb: [true, true], 0xdf: [true, false], 0xdc: [false, true], 0x20: [false, false] };
export const everyBlockChecked = (checked, times) =>
  Object.keys(BlockCovers).every((character) => checked[character] > times);

// The cells of `farewell` (the capture tool's) that differ on `screen`, as
// "column,row" from 1, and the cells checked by character.
export function farewellCells(farewell, screen, shownColumns = () => true) {
  const checked = {};
  const wrong = [];
  for (let row = 0; row < FarewellRows; row++) {
    for (let column = 0; column < 80; column++) {
      const [character, attribute] = farewell.subarray(2 * (row * 80 + column), 2 * (row * 80 + column) + 2);
      if (!BlockCovers[character] || attribute & 0x80 || !shownColumns(column)) continue; // blinking: either colour by now
      const colours = [TextColours[(attribute >> 4) & 7], TextColours[attribute & 15]];
      BlockCovers[character].forEach((covered, half) => {
        const shown = screen.colourAt(column * CellWidth + CellWidth / 2, row * CellHeight + 4 + 8 * half,
          TextWidth, TextHeight);
        if (shown.join() !== colours[Number(covered)].join()) wrong.push(`${column + 1},${row + 1}`);
      });
      checked[character] = (checked[character] ?? 0) + 1;
    }
  }
  return { wrong, checked };
}
