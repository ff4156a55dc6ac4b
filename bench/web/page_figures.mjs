// The web page's figures in Debian's headless Chromium: frames per second on
// the canvas, CPU per frame of all of Chromium's processes (and of a page
// that only puts a canvas of the same size at every animation frame, the
// browser's own part, measured in turn with the page ROUNDS times, and the
// page's figure over the reference's), CPU a second once the run is over,
// the page's size compressed with gzip, and the time from navigation to the
// first frame of the title.
//
//   node bench/web/page_figures.mjs [SECONDS] [ROUNDS]   (after tools/dev.sh web-test)
//
// Uses the page tests' playwright-core (tests/web/node_modules).
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

import {
  exitCode,
  figures,
  firstPicture,
  launchMeasuredBrowser,
  openPage,
  pageFolder,
  servePage,
  until,
} from '../../tests/web/page_session.mjs';

const seconds = Number(process.argv[2] ?? 5);
const rounds = Number(process.argv[3] ?? 3);
const Loads = 5;
const ClockTicks = 100; // a second, in /proc/PID/stat (USER_HZ)

// CPU seconds so far of a process and all its descendants.
function treeCpuSeconds(root) {
  const parents = new Map();
  const cpu = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), Number(fields[1]));
      cpu.set(Number(name), (Number(fields[11]) + Number(fields[12])) / ClockTicks);
    } catch {
      // gone meanwhile
    }
  }
  const inTree = (pid) => {
    for (let at = pid; at > 1; at = parents.get(at)) if (at === root) return true;
    return false;
  };
  let total = 0;
  for (const [pid, seconds] of cpu) if (inTree(pid)) total += seconds;
  return total;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const range = (values, digits = 2) =>
  `${Math.min(...values).toFixed(digits)} to ${Math.max(...values).toFixed(digits)}`;

async function sleep(milliseconds) {
  await new Promise((resolve) => setTimeout(resolve, milliseconds));
}

// The page's script time so far (its WebAssembly and its calls into the
// browser, putImageData among them), in seconds, as DevTools counts it.
async function scriptSeconds(devTools) {
  const { metrics } = await devTools.send('Performance.getMetrics');
  return metrics.find((metric) => metric.name === 'ScriptDuration').value;
}

// Frames put on the canvas, Chromium's CPU and the page's script time over
// `seconds`.
async function framesAndCpu(page, root) {
  const devTools = await page.context().newCDPSession(page);
  await devTools.send('Performance.enable');
  const cpuBefore = treeCpuSeconds(root);
  const scriptBefore = await scriptSeconds(devTools);
  const before = await page.evaluate(() => [window.duskHorizon.framesShown, performance.now()]);
  await sleep(seconds * 1000);
  const after = await page.evaluate(() => [window.duskHorizon.framesShown, performance.now()]);
  const script = (await scriptSeconds(devTools)) - scriptBefore;
  const cpu = treeCpuSeconds(root) - cpuBefore;
  const frames = after[0] - before[0];
  const elapsed = (after[1] - before[1]) / 1000;
  await devTools.detach();
  return {
    fps: frames / elapsed,
    cpuPerFrameMs: (cpu / frames) * 1000,
    cpuShare: cpu / elapsed,
    scriptPerFrameMs: (script / frames) * 1000,
  };
}

// The reference page's CPU per frame at a viewport.
async function referenceFigures({ browser, pid: root }, address, viewport) {
  const { page } = await openPage(browser, `${address}put_reference.html`, { viewport });
  await firstPicture(page);
  const shown = await framesAndCpu(page, root);
  await page.close();
  return shown;
}

// Frames shown and Chromium's CPU over `seconds` of the title at a viewport.
async function titleFigures({ browser, pid: root }, address, viewport) {
  const { page, problems } = await openPage(browser, address, { viewport });
  await firstPicture(page);
  const shown = await framesAndCpu(page, root);
  const canvas = await page.evaluate(() => [document.getElementById('screen').width,
    document.getElementById('screen').height]);

  // Once the run is over: the blinking text screen alone.
  await page.keyboard.press('a');
  await until(() => exitCode(page), 'the end of the run');
  const idleBefore = treeCpuSeconds(root);
  await sleep(seconds * 1000);
  const idle = (treeCpuSeconds(root) - idleBefore) / seconds;
  await page.close();
  return { ...shown, idleShare: idle, canvas: `${canvas[0]} x ${canvas[1]}`, problems };
}

function pageSizes() {
  const files = ['index.html', 'duskhorizon.js', 'duskhorizon.wasm', 'favicon.png', 'duskhorizon.html'];
  return files.map((name) => {
    const bytes = readFileSync(join(pageFolder, name));
    return { name, bytes: bytes.length, gzipped: gzipSync(bytes, { level: 9 }).length };
  });
}

const server = await servePage();
const referenceServer = await servePage(dirname(fileURLToPath(import.meta.url)));
const measured = await launchMeasuredBrowser();
const { browser } = measured;
try {
  const firstFrames = [];
  for (let load = 0; load < Loads; load++) {
    const { page } = await openPage(browser, server.address);
    await firstPicture(page);
    firstFrames.push((await figures(page)).firstPictureMs);
    await page.close();
  }
  console.log(`navigation to the first frame of the title: median ${median(firstFrames).toFixed(1)} ms ` +
    `(${range(firstFrames, 1)} over ${Loads} loads)`);

  // Canvases of 960 x 720 and 1440 x 1080 above the page's 32-pixel line;
  // the page and the reference in turn, so that both see the machine alike.
  for (const viewport of [{ width: 1280, height: 752 }, { width: 1920, height: 1112 }]) {
    const titles = [];
    const references = [];
    for (let round = 0; round < rounds; round++) {
      titles.push(await titleFigures(measured, server.address, viewport));
      references.push(await referenceFigures(measured, referenceServer.address, viewport));
    }
    const of = (list, name) => list.map((figures) => figures[name]);
    const ratios = titles.map((shown, i) => shown.cpuPerFrameMs / references[i].cpuPerFrameMs);
    console.log(`viewport ${viewport.width} x ${viewport.height} (canvas ${titles[0].canvas}), ` +
      `${rounds} rounds of ${seconds} s of the title, then of the reference:`);
    console.log(`  frames per second on the canvas: ${range(of(titles, 'fps'))}`);
    console.log(`  Chromium's CPU per frame, all its processes: median ${median(of(titles, 'cpuPerFrameMs')).toFixed(2)} ms ` +
      `(${range(of(titles, 'cpuPerFrameMs'))}; ${(median(of(titles, 'cpuShare')) * 100).toFixed(0)}% of a core)`);
    console.log(`  of which the page's script (the program, its scaling, putImageData): ` +
      `median ${median(of(titles, 'scriptPerFrameMs')).toFixed(2)} ms a frame`);
    console.log(`  after the run, the blinking text screen: ${(median(of(titles, 'idleShare')) * 100).toFixed(1)}% of a core`);
    for (const shown of titles) if (shown.problems.length) console.log(`  problems: ${shown.problems.join('; ')}`);
    console.log(`  a page that only puts a canvas of that size, ${median(of(references, 'fps')).toFixed(1)} times a ` +
      `second: median ${median(of(references, 'cpuPerFrameMs')).toFixed(2)} ms a frame ` +
      `(${range(of(references, 'cpuPerFrameMs'))}), its script ${median(of(references, 'scriptPerFrameMs')).toFixed(2)} ms`);
    console.log(`  the page's CPU per frame over the reference's, round by round: ` +
      `${ratios.map((ratio) => ratio.toFixed(2)).join(', ')} (median ${median(ratios).toFixed(2)})`);
  }

  const sizes = pageSizes();
  for (const { name, bytes, gzipped } of sizes) {
    console.log(`${name}: ${bytes} bytes, ${gzipped} gzipped`);
  }
  const served = sizes.filter(({ name }) => name !== 'duskhorizon.html');
  const total = served.reduce((sum, file) => sum + file.gzipped, 0);
  console.log(`the whole page gzipped (its four files; duskhorizon.html is the same in one): ${(total / 1024).toFixed(1)} KB`);
} finally {
  await measured.close();
  server.stop();
  referenceServer.stop();
}
