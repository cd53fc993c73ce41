// The browser build's costs in headless Chromium with SwiftShader at
// 1280x720: the page's download (gzipped as a server would send it), the time
// from opening the page to the main menu, and the frames of the station with
// 12 crew: what each costs the game and the GPU (SwiftShader) together.
//   node bench/web-frame/main.mjs [--frames N] [--width W --height H]
// (scripts/web builds the page first; tests/web has the driver: npm ci there.)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { buildDir, launchBrowser, openGame, serveFolder, waitForState } from '../../tests/web/harness.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const frames = arg('--frames', 600), width = arg('--width', 1280), height = arg('--height', 720);

const kib = (n) => `${(n / 1024).toFixed(0)} KiB`;
let total = 0, totalGz = 0;
for (const ext of ['wasm', 'js', 'data', 'html']) {
  const bytes = readFileSync(join(buildDir, `quorvane.${ext}`));
  const gz = gzipSync(bytes, { level: 6 }).length;
  total += bytes.length;
  totalGz += gz;
  console.log(`download ${ext.padEnd(5)} ${kib(bytes.length).padStart(9)}  gzip ${kib(gz).padStart(9)}`);
}
console.log(`download total ${kib(total).padStart(9)}  gzip ${kib(totalGz).padStart(9)} (${(totalGz / 1048576).toFixed(2)} MiB)`);

const server = await serveFolder();
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
};
try {
  // Cold: a new profile, nothing cached.
  {
    const { browser, close } = await launchBrowser({ width, height });
    try {
      const page = await browser.newPage();
      const opened = Date.now();
      await page.goto(server.url, { waitUntil: 'domcontentloaded' });
      await waitForState(page, (s) => s.scene === 'MainMenu' && s.frame >= 1, { what: 'the main menu' });
      console.log(`main menu shown ${((Date.now() - opened) / 1000).toFixed(2)} s after opening the page`);
    } finally {
      await close();
    }
  }
  {
    const { browser, close } = await launchBrowser({ width, height });
    try {
      const { page } = await openGame(browser, `${server.url}?scene=SpaceStation&crew=12`);
      await waitForState(page, (s) => s.scene === 'SpaceStation' && s.frame > 60, { what: 'the station', timeout: 120000 });
      // Right after each of the game's frames (the next callback of the same
      // animation frame), a one-pixel read waits until the GPU process has
      // drawn all of it: the game's part plus that wait is the frame's cost.
      const samples = await page.evaluate((count) => new Promise((done) => {
        const gl = GL.currentContext.GLctx, pixel = new Uint8Array(4);
        const intervals = [], work = [], cost = [];
        let last = performance.now();
        (function sample(now) {
          const before = performance.now();
          gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
          const drained = performance.now() - before;
          intervals.push(now - last);
          work.push(Module.qvState.frameMs);
          cost.push(Module.qvState.frameMs + drained);
          last = now;
          if (intervals.length <= count) requestAnimationFrame(sample);
          else done({ intervals: intervals.slice(1), work: work.slice(1), cost: cost.slice(1) });
        })(last);
      }), frames);
      const line = (name, values) =>
        console.log(`  ${name} median ${percentile(values, 0.5).toFixed(2)} ms, p99 ${percentile(values, 0.99).toFixed(2)} ms`);
      console.log(`station, 12 crew, ${width}x${height}, ${samples.cost.length} frames:`);
      line('frame (the game\'s part and the GPU\'s drawing of it)', samples.cost);
      line('the game\'s part (simulation, draw calls)         ', samples.work);
      line('between animation frames (the display\'s pace)    ', samples.intervals);
    } finally {
      await close();
    }
  }
} finally {
  server.close();
}
