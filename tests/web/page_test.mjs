// The web page as a visitor has it, in Debian's headless Chromium: the title
// at 4:3 in the palette's colours, drifting clouds, a key, a click or
// Ctrl+Break ending the run, the farewell screen in text mode with its
// cursor on row 17, full screen, and a page that fetches its own four files
// and nothing else, with nothing wrong in its console.
//
//   node --test tests/web/page_test.mjs   (after tools/dev.sh web-test has built the page)
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { readPng } from './png.mjs';

import {
  exitCode,
  figures,
  firstPicture,
  launchBrowser,
  openPage,
  servePage,
  shownScreen,
  until,
} from './page_session.mjs';
import {
  CellHeight,
  CellWidth,
  CursorRow,
  everyBlockChecked,
  farewellCells,
  headlessFourByThreeFrames,
  headlessReference,
  PictureHeight,
  PictureWidth,
  pictureColour,
  PulsingEntry,
  stillPicturePoints,
  TextColours,
  TextHeight,
  TextWidth,
  wrongStillPoints,
} from './screens.mjs';

const LightGrey = TextColours[7];

// A phone held upright: 390 x 844 CSS pixels, three screen pixels each.
const Phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

let server;
let browser;
let reference; // the same program on the headless machine: frames 1 to 3, the farewell's cells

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
// is centred in the height, as much room above it as the line takes below.
test('the title fills the largest 4:3 area above the line, one canvas pixel a screen pixel', async () => {
  const layouts = [
    { viewport: { width: 1280, height: 800 }, box: [128, 0, 1024, 768], pixels: [1024, 768] },
    { viewport: { width: 600, height: 900 }, box: [0, 225, 600, 450], pixels: [600, 450] },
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
    { ...Phone, pictureTop: 275.75, pictureBottom: 568.25 },
  ];
  for (const { pictureTop = 0, pictureBottom, ...options } of layouts) {
    await withPage(options, async (page) => {
      await firstPicture(page);
      const { box } = await shownScreen(page);
      assert.deepEqual([box.x, box.y, box.y + box.height],
        [(options.viewport.width - box.width) / 2, pictureTop, pictureBottom]);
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
      return box.pixelWidth === 800 && box.pixelHeight === 600 && box.y === 100;
    }, "the canvas at 800 x 600, centred in the height");
  });
});

test("the picture shows at 4:3 in the palette's colours", async () => {
  const points = stillPicturePoints(reference);
  assert.ok(points.length > 100, `only ${points.length} still points`);
  await withPage({}, async (page) => {
    await firstPicture(page);
    const screen = await shownScreen(page);
    const wrong = wrongStillPoints(screen, points);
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

    const { wrong, checked } = farewellCells(reference.farewell, await shownScreen(page));
    assert.deepEqual(wrong, []);
    assert.ok(everyBlockChecked(checked, 10), JSON.stringify(checked));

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

// On a phone, upright and on its side: the picture as wide as the screen
// allows and centred, then the farewell's cells at least 12 CSS pixels tall,
// upright wider than the screen, which scrolls sideways to its last column.
test('on a phone the picture is centred and the farewell readable, upright and on its side', async () => {
  const { width, height } = Phone.viewport;
  const layouts = [
    { ...Phone, title: [0, (height - 0.75 * width) / 2, width, 0.75 * width] },
    { ...Phone, viewport: { width: height, height: width }, title: [(height - (width - 32) * 4 / 3) / 2, 0, (width - 32) * 4 / 3, width - 32] },
  ];
  for (const { title, ...options } of layouts) {
    await withPage(options, async (page) => {
      await firstPicture(page);
      const { box } = await shownScreen(page);
      const placed = [box.x, box.y, box.width, box.height];
      assert.ok(placed.every((at, i) => Math.abs(at - title[i]) < 0.5), `${placed} is not ${title}`);
      await page.locator('#screen').tap();
      await endedWith(page, 0);

      const farewell = await until(async () => {
        const { box } = await shownScreen(page);
        return box.height >= 12 * 25 && box;
      }, 'cells 12 CSS pixels tall');
      assert.ok(Math.abs(farewell.width / farewell.height - 4 / 3) < 0.01, JSON.stringify(farewell));
      assert.ok(Math.abs(farewell.y + farewell.height / 2 - options.viewport.height / 2) < 1 || farewell.y === 0,
        JSON.stringify(farewell));
      // Every column readable, at one end of the scroll or the other.
      const shownFrom = (screen) => (column) => {
        const left = screen.box.x + (column * CellWidth * screen.box.width) / TextWidth;
        return left >= 0 && left + (CellWidth * screen.box.width) / TextWidth <= options.viewport.width;
      };
      const columns = new Set();
      for (const end of ['start', 'end']) {
        await page.evaluate((end) => { document.body.scrollLeft = end === 'start' ? 0 : document.body.scrollWidth; }, end);
        const screen = await shownScreen(page);
        const shown = shownFrom(screen);
        for (let column = 0; column < 80; column++) if (shown(column)) columns.add(column);
        const { wrong, checked } = farewellCells(reference.farewell, screen, shown);
        assert.deepEqual(wrong, [], `scrolled to the ${end}`);
        assert.ok(everyBlockChecked(checked, 2), JSON.stringify(checked));
      }
      assert.equal(columns.size, 80);
    });
  }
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

// Pause pressed: polls until the frame shown stays for `count` refreshes.
async function pausedFor(page, count) {
  await page.keyboard.press('Pause');
  await until(async () => {
    const { frame } = await figures(page);
    await refreshes(page, count);
    return (await figures(page)).frame === frame;
  }, `the frame held for ${count} refreshes`);
}

test('Pause holds the picture until the next key, which is swallowed', async () => {
  await withPage({}, async (page) => {
    await firstPicture(page);
    await pausedFor(page, 30);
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

// Each frame draws only what changed since the one before: a hundred frames
// on, held by Pause, the canvas is still the whole frame to the pixel, as
// the capture tool's scaler draws it at 960 x 720.
test('frames drawn as changes add up to the whole frame', async () => {
  await withPage({ viewport: { width: 1280, height: 752 } }, async (page) => {
    await firstPicture(page);
    await until(async () => (await figures(page)).frame > 100, 'a hundred frames');
    await pausedFor(page, 10);
    const { frame } = await figures(page);
    const shot = readPng(await page.locator('#screen').screenshot());
    assert.deepEqual([shot.width, shot.height], [960, 720]);
    const differing = (expected) => {
      let count = 0;
      for (let y = 0; y < 720; y++) {
        for (let x = 0; x < 960; x++) count += shot.colourAt(x, y).join() !== expected.colourAt(x, y).join();
      }
      return count;
    };
    // The frame the page counts is the one shown, or its neighbour, by
    // where the count is taken.
    const counts = [...headlessFourByThreeFrames(frame - 1, frame + 1)].map(([number, expected]) => [number, differing(expected)]);
    assert.ok(counts.some(([, count]) => count === 0), `pixels off the capture tool's frames: ${JSON.stringify(counts)}`);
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
