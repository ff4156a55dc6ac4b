// The page as one file (build/web/duskhorizon.html) opened from disk, as a
// visitor without a server has it: in Debian's Chromium, offline, where it
// asks for nothing but itself, and in Debian's Firefox on an X server of the
// test's own; in both the title at 4:3 in its colours, and a key bringing
// the farewell screen.
//
//   node --test tests/web/one_file_test.mjs   (after tools/dev.sh web-test has built the page)
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import { exitCode, firstPicture, launchBrowser, pageFolder, screenOf, shownScreen, until } from './page_session.mjs';
import { farewellCells, headlessReference, stillPicturePoints, wrongStillPoints } from './screens.mjs';
import { startXServer } from './x_display.mjs';

const onePage = pathToFileURL(join(pageFolder, 'duskhorizon.html')).href;
const firefox = process.env.DUSKHORIZON_FIREFOX ?? '/usr/bin/firefox-esr';
const Line = 32; // the page's line below the picture, in CSS pixels

let reference;
let points;

before(() => {
  reference = headlessReference();
  points = stillPicturePoints(reference);
  assert.ok(points.length > 100, `only ${points.length} still points`);
});

test('Chromium: the one file from disk, offline, fetching nothing, shows the title and a key the farewell', async () => {
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ offline: true, viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    const problems = [];
    const requested = [];
    page.on('console', (message) => {
      if (['error', 'warning'].includes(message.type())) problems.push(`${message.type()}: ${message.text()}`);
    });
    page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
    page.on('request', (request) => requested.push(request.url()));
    await page.goto(onePage);
    await firstPicture(page);
    const title = await shownScreen(page);
    assert.deepEqual([title.box.width / title.box.height, title.box.y], [4 / 3, 0]);
    assert.deepEqual(wrongStillPoints(title, points).slice(0, 5), []);
    assert.match(await page.evaluate(() => document.querySelector('link[rel="icon"]').href), /^data:image\/png;base64,/);

    await page.keyboard.press('a');
    assert.equal(await until(() => exitCode(page), 'the end of the run'), '0');
    assert.deepEqual(farewellCells(reference.farewell, await shownScreen(page)).wrong, []);
    assert.deepEqual(requested, [onePage]);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
  }
});

test('Firefox: the one file from disk shows the title at 4:3 and a key brings the farewell', async (t) => {
  const x = await startXServer(1280, 800);
  const profile = mkdtempSync(join(tmpdir(), 'duskhorizon-firefox-'));
  const browser = spawn(firefox, ['--no-remote', '--profile', profile, '--kiosk', onePage], {
    env: x.environment,
    stdio: 'ignore',
  });
  t.after(async () => {
    const ended = new Promise((resolve) => browser.once('exit', resolve));
    browser.kill();
    await ended;
    x.stop();
    rmSync(profile, { recursive: true, force: true });
  });
  // Its window is all page (a kiosk's): the picture in the largest 4:3 area
  // above the line, centred across, one CSS pixel a screen pixel.
  const { window, width, height } = await x.windowOf(browser.pid);
  const pictureWidth = Math.min(width, ((height - Line) * 4) / 3);
  const box = { x: (width - pictureWidth) / 2, y: 0, width: pictureWidth, height: (pictureWidth * 3) / 4 };
  const shown = () => screenOf(x.screen(), box, 1);
  await until(() => wrongStillPoints(shown(), points).length === 0, 'the title at 4:3 in its colours', 60000);
  // A key Firefox was not yet ready to take (its window just mapped, no
  // window manager to give it the focus) is typed again every few seconds
  // until the fade has begun: more keys only hasten the fade.
  let typedAt = 0;
  await until(() => {
    const seen = shown();
    if (farewellCells(reference.farewell, seen).wrong.length === 0) return true;
    if (Date.now() - typedAt > 3000 && wrongStillPoints(seen, points).length === 0) {
      x.key(window, 'a');
      typedAt = Date.now();
    }
    return false;
  }, 'the farewell screen', 30000);
});
