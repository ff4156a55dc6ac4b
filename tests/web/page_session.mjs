// What the page's tests and its benchmark share: the page served on
// 127.0.0.1 by a server of their own, Debian's Chromium (headless) driven by
// playwright-core, pages whose problems are kept, and the screen read back
// from screenshots, as a visitor sees it.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { readPng } from './png.mjs';

const { chromium } = createRequire(import.meta.url)('playwright-core');

export const repository = fileURLToPath(new URL('../..', import.meta.url));
export const pageFolder = process.env.DUSKHORIZON_PAGE_DIR ?? join(repository, 'build/web');
export const chromiumPath = process.env.DUSKHORIZON_CHROMIUM ?? '/usr/bin/chromium';

// The page's server, a child of this process: stopped through that child.
// `openFiles`: the server's limit of open files (prlimit execs the server,
// so the child is still the server itself).
export async function servePage(folder = pageFolder, { openFiles } = {}) {
  const serve = [process.execPath, join(repository, 'tools/web/serve_page.mjs'), folder];
  const [command, ...args] = openFiles ? ['prlimit', `--nofile=${openFiles}`, ...serve] : serve;
  const server = spawn(command, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = await new Promise((resolve, reject) => {
    let printed = '';
    server.stdout.on('data', (bytes) => {
      printed += bytes;
      if (printed.includes('\n')) resolve(printed.split('\n')[0].trim());
    });
    server.once('exit', (code) => reject(new Error(`the page's server ended with ${code}`)));
  });
  return { address, pid: server.pid, stop: () => server.kill() };
}

export function launchBrowser() {
  return chromium.launch({ executablePath: chromiumPath });
}

// The same browser as a child process of its own, for what is measured of
// it: `pid` is that child's, the root of all of Chromium's processes.
export async function launchMeasuredBrowser() {
  const launched = await chromium.launchServer({ executablePath: chromiumPath });
  const browser = await chromium.connect(launched.wsEndpoint());
  return { browser, pid: launched.process().pid, close: () => launched.close() };
}

// A page with everything that went wrong on it kept in `problems`: console
// errors and warnings, uncaught errors, failed requests, error statuses.
// `requested`: the path of every request.
export async function openPage(browser, address, options = {}) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, ...options });
  const problems = [];
  const requested = [];
  page.on('console', (message) => {
    if (['error', 'warning'].includes(message.type())) {
      problems.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
  page.on('requestfailed', (request) =>
    problems.push(`request failed: ${request.url()} (${request.failure()?.errorText})`),
  );
  page.on('request', (request) => requested.push(request.url()));
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`${response.status()}: ${response.url()}`);
  });
  await page.goto(address);
  return { page, problems, requested };
}

// Polls `probe` until it gives something other than undefined, null or false.
export async function until(probe, what, timeoutMilliseconds = 30000) {
  const giveUp = Date.now() + timeoutMilliseconds;
  for (;;) {
    const value = await probe();
    if (value !== undefined && value !== null && value !== false) return value;
    if (Date.now() > giveUp) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

export const figures = (page) => page.evaluate(() => ({ ...window.duskHorizon }));
export const exitCode = (page) => page.evaluate(() => document.body.dataset.exitCode);

export function firstPicture(page) {
  return until(async () => (await figures(page)).firstPictureMs !== null, 'the first picture');
}

// The canvas as shown: where it is on the page, its own size, and a
// screenshot of it to read pixels from, in page coordinates.
export async function shownScreen(page) {
  const box = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const { x, y, width, height } = canvas.getBoundingClientRect();
    return { x, y, width, height, pixelWidth: canvas.width, pixelHeight: canvas.height };
  });
  const shot = readPng(await page.screenshot());
  return screenOf(shot, box, shot.width / (await page.evaluate(() => window.innerWidth)));
}

// The screen shown in `box` (CSS pixels) of a screenshot `shot` with `scale`
// of its pixels a CSS pixel. Its colour at a point of a screen of `width` x
// `height` pixels (320 x 200 for the picture, 720 x 400 for the text screen).
export function screenOf(shot, box, scale) {
  const colourAt = (x, y, width, height) =>
    shot.colourAt(
      Math.floor((box.x + (x * box.width) / width) * scale),
      Math.floor((box.y + (y * box.height) / height) * scale),
    );
  return { box, colourAt };
}
