// Figures of the browser game in headless Chromium under SwiftShader (see web_bench.sh).
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const h = require('../web/tests/harness.js');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};
const mb = (bytes) => (bytes / 1048576).toFixed(2);

// Resident memory of the browser's renderer processes: the one tab and its page.
function rendererMegabytes(browser) {
  const root = browser.process().pid;
  let total = 0;
  const walk = (pid) => {
    let children = [];
    try {
      children = fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean);
    } catch (e) {}
    for (const c of children) {
      try {
        const cmd = fs.readFileSync(`/proc/${c}/cmdline`, 'utf8');
        if (cmd.includes('--type=renderer')) {
          const rss = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${c}/status`, 'utf8'));
          if (rss) total += Number(rss[1]) * 1024;
        }
      } catch (e) {}
      walk(c);
    }
  };
  walk(root);
  return total;
}

async function main() {
  const site = h.SITE;
  const gz = (f) => zlib.gzipSync(fs.readFileSync(path.join(site, f)), { level: 9 }).length;
  const raw = (f) => fs.statSync(path.join(site, f)).size;
  console.log(`code: kerbside.wasm ${mb(raw('kerbside.wasm'))} MB + kerbside.js ${mb(raw('kerbside.js'))} MB, ` +
              `${mb(gz('kerbside.wasm') + gz('kerbside.js'))} MB gzipped`);
  console.log(`content data: kerbside.data ${mb(raw('kerbside.data'))} MB, ${mb(gz('kerbside.data'))} MB gzipped`);

  const server = await h.serve(site, 0);
  const url = (q) => `http://127.0.0.1:${server.address().port}/${q}`;

  // First frame from navigation, fresh profile each time.
  const firsts = [];
  for (let i = 0; i < 3; ++i) {
    const profile = h.tempProfile();
    const browser = await h.launch(profile);
    const { page, log } = await h.open(browser);
    await page.goto(url('?ads=0'));
    await h.waitForLine(log, 'kerbside: first frame', 30000);
    firsts.push(await page.evaluate(() => window.kerbsideFirstFrame));
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(`first frame after navigation, fresh profile: ${firsts.map((x) => x.toFixed(0)).join(', ')} ms ` +
              `(median ${pct(firsts, 50).toFixed(0)} ms)`);

  // Level 1 at 1280x720, the autopilot driving: the game's frame on the main thread.
  const profile = h.tempProfile();
  const browser = await h.launch(profile);
  const { page, log } = await h.open(browser);
  await page.setViewport({ width: 1280, height: 720, deviceScaleFactor: 1 });
  await page.evaluateOnNewDocument(() => {
    window.addEventListener('DOMContentLoaded', () => { window.Module.kerbsideFrameMs = []; });
  });
  await page.goto(url('?scene=gameplay&level=1&autoplay=1&ads=0'));
  await h.waitForLine(log, 'kerbside: first frame', 30000);
  await sleep(3000);  // past the scene's loading
  await page.evaluate(() => { Module.kerbsideFrameMs = []; });
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const task0 = (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const t0 = Date.now();
  await h.waitForLine(log, /^autoplay: level 1 (completed|failed|neither)/, 240000);
  const secs = (Date.now() - t0) / 1000;
  const task1 = (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const frames = await page.evaluate(() => Module.kerbsideFrameMs);
  console.log(`level 1, 1280x720, SwiftShader: ${frames.length} frames in ${secs.toFixed(1)} s ` +
              `(${(frames.length / secs).toFixed(1)} fps)`);
  console.log(`game frame on the main thread: median ${pct(frames, 50).toFixed(2)} ms, ` +
              `p99 ${pct(frames, 99).toFixed(2)} ms, slowest ${Math.max(...frames).toFixed(2)} ms`);
  console.log(`all main-thread tasks: ${((task1 - task0) * 1000 / frames.length).toFixed(2)} ms a frame`);
  const heap = await page.evaluate(() => Module.HEAP8.length);
  console.log(`memory after level 1: tab ${mb(rendererMegabytes(browser))} MB resident, ` +
              `wasm heap ${mb(heap)} MB`);
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
  server.close();
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
