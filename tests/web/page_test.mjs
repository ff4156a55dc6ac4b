// The web page as a visitor has it, in Debian's headless Chromium: the title
// at 4:3 in the palette's colours, drifting clouds, a key, a click or
// Ctrl+Break ending the run, the farewell screen in text mode with its
// cursor on row 17, full screen, and a page that fetches its own four files
// and nothing else, with nothing wrong in its console.
//
//   node --test tests/web/page_test.mjs   (after tools/dev.sh web-test has built the page)
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { readPng } from './png.mjs';
import {
  exitCode,
  figures,
  firstPicture,
  launchBrowser,
  openPage,
  repository,
  servePage,
  shownScreen,
  until,
} from './page_session.mjs';

const capture = process.env.DUSKHORIZON_CAPTURE ?? join(repository, 'build/bin/duskhorizon-capture');

const PictureWidth = 320;
const PictureHeight = 200;
const TextWidth = 720;
const TextHeight = 400;
const CellWidth = 9;
const CellHeight = 16;
const PulsingEntry = 8;
const FarewellRows = 16;
const CursorRow = 17; // from 1

// The VGA's 16 text colours, as every VGA shows them.
const TextColours = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa, 0x555555,
  0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
].map((hex) => [hex >> 16, (hex >> 8) & 0xff, hex & 0xff]);
const Black = TextColours[0];
const LightGrey = TextColours[7];

let server;
let browser;
let reference; // the same program on the headless machine: frames 1 to 3, the farewell's cells

// Frames 1 to 3 and the farewell screen as compiled in, from the capture tool.
function headlessReference() {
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

// Pixels of the title picture (assets/title.png) over the clouds, in its
// own colours that neither pulse nor fade, each among neighbours of its own
// colour, so scaling cannot blend them; as frame 1 shows them.
function stillPicturePoints({ frames }) {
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

// Pixels of the clouds: they change from frame to frame, the pulse aside.
function cloudPoints({ frames }) {
  const points = [];
  for (let y = 0; y < PictureHeight; y += 2) {
    for (let x = 0; x < PictureWidth; x += 2) {
      const [a, b] = [frames[0].entryAt(x, y), frames[1].entryAt(x, y)];
      if (a !== b && a !== PulsingEntry && b !== PulsingEntry) points.push({ x, y });
    }
  }
  return points;
}

const pictureColour = (screen, { x, y }) => screen.colourAt(x + 0.5, y + 0.5, PictureWidth, PictureHeight);

// Every colour shown inside a cell (from 0), a pixel's margin off its edges,
// where the scaling blends it with its neighbours.
function cellColours(screen, column, row) {
  const colours = [];
  for (let y = 1.5; y < CellHeight - 1; y += 0.5) {
    for (let x = 1.5; x < CellWidth - 1; x += 0.5) {
      colours.push(screen.colourAt(column * CellWidth + x, row * CellHeight + y, TextWidth, TextHeight));
    }
  }
  return colours;
}

const isBlack = (colour) => colour.every((level) => level === 0);

async function endedWith(page, code) {
  assert.equal(await until(() => exitCode(page), 'the end of the run'), String(code));
}

// Every test's page: nothing wrong in its console or its requests.
async function withPage(options, body) {
  const { page, problems, requested } = await openPage(browser, server.address, options);
  try {
    await body(page, requested);
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
}

before(async () => {
  reference = headlessReference();
  server = await servePage();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.stop();
});

// The line below the picture is 32 pixels high; held upright, the picture
// is at the top.
test('the title fills the largest 4:3 area above the line, one canvas pixel a screen pixel', async () => {
  const layouts = [
    { viewport: { width: 1280, height: 800 }, box: [128, 0, 1024, 768], pixels: [1024, 768] },
    { viewport: { width: 600, height: 900 }, box: [0, 0, 600, 450], pixels: [600, 450] },
    { viewport: { width: 640, height: 512 }, deviceScaleFactor: 2, box: [0, 0, 640, 480], pixels: [1280, 960] },
  ];
  for (const { box, pixels, ...options } of layouts) {
    await withPage(options, async (page) => {
      await firstPicture(page);
      const shown = (await shownScreen(page)).box;
      assert.deepEqual([shown.x, shown.y, shown.width, shown.height], box);
      assert.deepEqual([shown.pixelWidth, shown.pixelHeight], pixels);
      assert.equal(await page.title(), 'Dusk Horizon');
    });
  }
});

// The page's line: where it is, whether it shows, and how it looks.
const lineOf = (page, selector) =>
  page.evaluate((selector) => {
    const element = document.querySelector(selector);
    const { x, y, width, height } = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    return {
      shown: element.checkVisibility(), text: element.textContent, x, y, width, height,
      colour: style.color, font: style.fontFamily, size: style.fontSize,
    };
  }, selector);

test('a visitor is told below the picture what this is and what to do, until the first key', async () => {
  const layouts = [
    { viewport: { width: 1280, height: 800 }, pictureBottom: 768 },
    { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true, pictureBottom: 292.5 },
  ];
  for (const { pictureBottom, ...options } of layouts) {
    await withPage(options, async (page) => {
      await firstPicture(page);
      const { box } = await shownScreen(page);
      assert.deepEqual([box.x, box.y, box.y + box.height], [(options.viewport.width - box.width) / 2, 0, pictureBottom]);
      const hint = await lineOf(page, '#hint');
      assert.equal(hint.shown, true);
      assert.match(hint.text, /Dusk Horizon/);
      assert.match(hint.text, /press a key, click or tap/);
      assert.equal(hint.colour, 'rgb(170, 170, 170)'); // the text screen's light grey
      assert.ok(hint.y >= pictureBottom && hint.y + hint.height <= pictureBottom + 32, JSON.stringify(hint));
      assert.ok(hint.x >= 0 && hint.x + hint.width <= options.viewport.width, JSON.stringify(hint));

      // Alt+Enter is no key: the line stays.
      await page.keyboard.press('Alt+Enter');
      await page.keyboard.press('Alt+Enter');
      assert.equal((await lineOf(page, '#hint')).shown, true);
      await page.keyboard.press('a');
      await until(async () => !(await lineOf(page, '#hint')).shown, 'the line gone after the key');
      await endedWith(page, 0);

      const again = await lineOf(page, '#again');
      assert.equal(again.shown, true);
      assert.equal(again.text, 'run again');
      assert.deepEqual([again.colour, again.font, again.size], [hint.colour, hint.font, hint.size]);
      assert.ok(again.y >= pictureBottom && again.y + again.height <= pictureBottom + 32, JSON.stringify(again));
    });
  }
});

test('the pointer leaves the picture while the mouse is still and shows as it moves', async () => {
  const pointer = (page) => page.evaluate(() => getComputedStyle(document.getElementById('screen')).cursor);
  await withPage({}, async (page) => {
    await firstPicture(page);
    await page.mouse.move(640, 360);
    await until(async () => (await pointer(page)) === 'none', 'the pointer hidden at rest');
    let step = 0;
    await until(async () => {
      await page.mouse.move(640 + (++step % 2) * 8, 360);
      return (await pointer(page)) !== 'none';
    }, 'the pointer shown as the mouse moves');
    await until(async () => (await pointer(page)) === 'none', 'the pointer hidden once the mouse rests');
  });
});

test('the canvas follows the window when it is resized', async () => {
  await withPage({}, async (page) => {
    await firstPicture(page);
    await page.setViewportSize({ width: 800, height: 800 });
    await until(async () => {
      const { box } = await shownScreen(page);
      return box.pixelWidth === 800 && box.pixelHeight === 600 && box.y === 0;
    }, 'the canvas at 800 x 600');
  });
});

test("the picture shows at 4:3 in the palette's colours", async () => {
  const points = stillPicturePoints(reference);
  assert.ok(points.length > 100, `only ${points.length} still points`);
  await withPage({}, async (page) => {
    await firstPicture(page);
    const screen = await shownScreen(page);
    const wrong = points.filter((point) => pictureColour(screen, point).join() !== point.colour.join());
    assert.deepEqual(wrong.slice(0, 5).map((p) => [p.x, p.y, p.colour, pictureColour(screen, p)]), []);
  });
});

test('the clouds drift', async () => {
  const points = cloudPoints(reference);
  assert.ok(points.length > 100, `only ${points.length} cloud points`);
  await withPage({}, async (page) => {
    await firstPicture(page);
    const first = await shownScreen(page);
    await until(async () => {
      const later = await shownScreen(page);
      const moved = points.filter((p) => pictureColour(later, p).join() !== pictureColour(first, p).join());
      return moved.length > points.length / 4;
    }, 'the clouds to move');
  });
});

test('a key ends the run: the farewell screen in its colours, the cursor blinking on row 17', async () => {
  await withPage({}, async (page) => {
    await firstPicture(page);
    await page.keyboard.press('a');
    await endedWith(page, 0);

    // Blocks show their cell's foreground where they cover it, its
    // background elsewhere: a full block all over, a half block in its half.
    const screen = await shownScreen(page);
    const { farewell } = reference;
    const covers = { 0xdb: [true, true], 0xdf: [true, false], 0xdc: [false, true], 0x20: [false, false] };
    const checked = {};
    for (let row = 0; row < FarewellRows; row++) {
      for (let column = 0; column < 80; column++) {
        const [character, attribute] = farewell.subarray(2 * (row * 80 + column), 2 * (row * 80 + column) + 2);
        if (!covers[character] || attribute & 0x80) continue; // blinking: either colour by now
        const colours = [TextColours[(attribute >> 4) & 7], TextColours[attribute & 15]];
        covers[character].forEach((covered, half) => {
          const shown = screen.colourAt(column * CellWidth + CellWidth / 2, row * CellHeight + 4 + 8 * half,
            TextWidth, TextHeight);
          assert.deepEqual(shown, colours[Number(covered)], `cell ${column + 1},${row + 1}, half ${half}`);
        });
        checked[character] = (checked[character] ?? 0) + 1;
      }
    }
    assert.ok(Object.keys(covers).every((character) => checked[character] > 10), JSON.stringify(checked));

    // The cursor shows and hides in the first cell of row 17; the rest of
    // the rows below the art (above the "run again" link) stays black.
    const seen = new Set();
    await until(async () => {
      const now = await shownScreen(page);
      seen.add(cellColours(now, 0, CursorRow - 1).some((colour) => !isBlack(colour)) ? 'shown' : 'hidden');
      for (let row = CursorRow - 1; row < 20; row++) {
        for (let column = row === CursorRow - 1 ? 1 : 0; column < 80; column++) {
          assert.ok(cellColours(now, column, row).every(isBlack), `cell ${column + 1},${row + 1} is not blank`);
        }
      }
      return seen.size === 2;
    }, 'the cursor to blink');
    assert.equal(await page.locator('#again').isVisible(), true);
  });
});

test('a click is a key', async () => {
  await withPage({}, async (page) => {
    await firstPicture(page);
    await page.mouse.click(640, 360);
    await endedWith(page, 0);
  });
});

test('Ctrl+Break ends the run with "^C" on the text screen', async () => {
  // A canvas of 960 x 720, where the glyphs' strokes keep their own colour.
  await withPage({ viewport: { width: 1280, height: 752 } }, async (page) => {
    await firstPicture(page);
    await page.keyboard.press('Control+Pause');
    await endedWith(page, 255);
    const screen = await shownScreen(page);
    for (const column of [0, 1]) {
      const shown = cellColours(screen, column, 0).filter((colour) => !isBlack(colour));
      assert.ok(shown.length > 0, `"^C" cell ${column + 1} is blank`);
      assert.ok(shown.every(([r, g, b]) => r === g && g === b && r <= LightGrey[0]), `cell ${column + 1}: not grey`);
      assert.ok(shown.some((colour) => colour.join() === LightGrey.join()), `cell ${column + 1}: no light grey`);
    }
    for (let column = 2; column < 80; column++) {
      assert.ok(cellColours(screen, column, 0).every(isBlack), `cell ${column + 1},1 is not blank`);
    }
  });
});

test('Alt+Enter, F11 and a double-click toggle full screen; neither key is a key, nor F12', async () => {
  const fullScreen = (page) => page.evaluate(() => document.fullscreenElement !== null);
  await withPage({}, async (page) => {
    await firstPicture(page);
    for (const toggle of ['Alt+Enter', 'F11']) {
      await page.keyboard.press(toggle);
      await until(() => fullScreen(page), `full screen from ${toggle}`);
      await page.keyboard.press(toggle);
      await until(async () => !(await fullScreen(page)), `the page again from ${toggle}`);
    }
    await page.keyboard.press('F12');

    // Thirty frames on, a key would have faded the clouds to black by now.
    const shown = (await figures(page)).framesShown;
    await until(async () => (await figures(page)).framesShown > shown + 30, 'thirty frames');
    const screen = await shownScreen(page);
    assert.ok(cloudPoints(reference).some((point) => !isBlack(pictureColour(screen, point))), 'the clouds faded');
    assert.equal(await exitCode(page), undefined);

    await page.mouse.dblclick(640, 360);
    await until(() => fullScreen(page), 'full screen from a double-click');
  });
});

// The browser's own refreshes, counted in the page.
const refreshes = (page, count) =>
  page.evaluate((count) => new Promise((resolve) => {
    const step = () => (--count > 0 ? requestAnimationFrame(step) : resolve());
    requestAnimationFrame(step);
  }), count);

test('Pause holds the picture until the next key, which is swallowed', async () => {
  await withPage({}, async (page) => {
    await firstPicture(page);
    await page.keyboard.press('Pause');
    await until(async () => {
      const { frame } = await figures(page);
      await refreshes(page, 30);
      return (await figures(page)).frame === frame;
    }, 'the frame held for thirty refreshes');
    const { frame } = await figures(page);
    await page.keyboard.press('a');
    await until(async () => (await figures(page)).frame > frame + 30, 'thirty frames after the key');
    const screen = await shownScreen(page);
    assert.ok(cloudPoints(reference).some((point) => !isBlack(pictureColour(screen, point))), 'the clouds faded');
    assert.equal(await exitCode(page), undefined);
    await page.keyboard.press('b');
    await endedWith(page, 0);
  });
});

test('the page fetches its own four files from its own server, nothing else', async () => {
  await withPage({}, async (page, requested) => {
    await firstPicture(page);
    const icon = await page.evaluate(async () => {
      const link = document.querySelector('link[rel="icon"]');
      const response = await fetch(link.href);
      return { href: link.getAttribute('href'), status: response.status, type: response.headers.get('content-type') };
    });
    assert.deepEqual(icon, { href: 'favicon.png', status: 200, type: 'image/png' });
    const paths = new Set(requested.map((url) => {
      assert.ok(url.startsWith(server.address), `${url} is not the page's own`);
      return new URL(url).pathname;
    }));
    assert.deepEqual([...paths].sort(), ['/', '/duskhorizon.js', '/duskhorizon.wasm', '/favicon.png']);
  });
});
