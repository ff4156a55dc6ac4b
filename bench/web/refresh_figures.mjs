// Two builds of the page side by side in one headless Chromium: over 300 of
// the browser's refreshes (60 Hz) of the title, how many frames of the
// program each refresh advanced (a histogram), and the page's script time
// per frame of the program and per frame put on the canvas, as DevTools
// counts it; on a quiet machine, then with busy processes of this script's
// own on six cores (DUSKHORIZON_BUSY_PROCESSES=N for another number).
//
//   node bench/web/refresh_figures.mjs PAGE_DIR [REFERENCE_PAGE_DIR]
//
// Uses the page tests' playwright-core (tests/web/node_modules).
import { spawn } from 'node:child_process';

import { firstPicture, launchMeasuredBrowser, openPage, servePage } from '../../tests/web/page_session.mjs';

const Refreshes = 300;
const BusyProcesses = Number(process.env.DUSKHORIZON_BUSY_PROCESSES ?? 6);
const folders = process.argv.slice(2);
if (folders.length === 0) {
  console.error('usage: node bench/web/refresh_figures.mjs PAGE_DIR [REFERENCE_PAGE_DIR]');
  process.exit(2);
}

// At each of `count` animation frames, the number of the program's latest
// frame on the canvas (a build that does not tell it puts each frame once,
// so its count of frames put is the same number).
function sampleRefreshes(count) {
  return new Promise((resolve) => {
    const frames = [];
    const read = () => window.duskHorizon.frame || window.duskHorizon.framesShown;
    const onFrame = () => {
      frames.push(read());
      if (frames.length > count) resolve(frames);
      else requestAnimationFrame(onFrame);
    };
    requestAnimationFrame(onFrame);
  });
}

async function scriptSeconds(devTools) {
  const { metrics } = await devTools.send('Performance.getMetrics');
  return metrics.find((metric) => metric.name === 'ScriptDuration').value;
}

async function measure(browser, address) {
  const { page, problems } = await openPage(browser, address);
  await firstPicture(page);
  await page.waitForTimeout(500); // past the first frames' start-up
  const devTools = await page.context().newCDPSession(page);
  await devTools.send('Performance.enable');
  const scriptBefore = await scriptSeconds(devTools);
  const putBefore = await page.evaluate(() => window.duskHorizon.framesShown);
  const frames = await page.evaluate(sampleRefreshes, Refreshes);
  const put = (await page.evaluate(() => window.duskHorizon.framesShown)) - putBefore;
  const script = (await scriptSeconds(devTools)) - scriptBefore;
  await devTools.detach();
  await page.close();
  const histogram = {};
  for (let i = 1; i < frames.length; i++) {
    const advance = frames[i] - frames[i - 1];
    histogram[advance] = (histogram[advance] ?? 0) + 1;
  }
  return {
    histogram,
    advanced: frames[frames.length - 1] - frames[0],
    scriptPerPutMs: (script / put) * 1000,
    scriptPerFrameMs: (script / (frames[frames.length - 1] - frames[0])) * 1000,
    problems,
  };
}

function busyCores(count) {
  const busy = [];
  for (let i = 0; i < count; i++) {
    busy.push(spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }));
  }
  return () => busy.forEach((child) => child.kill());
}

const servers = await Promise.all(folders.map((folder) => servePage(folder)));
const measured = await launchMeasuredBrowser();
try {
  for (const load of ['quiet', 'loaded']) {
    const stopBusy = load === 'loaded' ? busyCores(BusyProcesses) : () => {};
    try {
      for (let i = 0; i < folders.length; i++) {
        const shown = await measure(measured.browser, servers[i].address);
        const bins = Object.entries(shown.histogram)
          .sort(([a], [b]) => a - b)
          .map(([advance, refreshes]) => `${advance}: ${refreshes}`)
          .join(', ');
        console.log(`${load === 'loaded' ? `loaded (${BusyProcesses} busy)` : load}, ${folders[i]}: advances per refresh over ${Refreshes} refreshes ` +
          `{ ${bins} } (${shown.advanced} frames); script ${shown.scriptPerFrameMs.toFixed(3)} ms ` +
          `a frame of the program, ${shown.scriptPerPutMs.toFixed(3)} ms a frame put on the canvas`);
        if (shown.problems.length) console.log(`  problems: ${shown.problems.join('; ')}`);
      }
    } finally {
      stopBusy();
    }
  }
} finally {
  await measured.close();
  servers.forEach((server) => server.stop());
}
