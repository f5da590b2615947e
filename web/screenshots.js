// Pictures of the browser game on a phone held across (844x390 CSS pixels, twice as many
// device pixels) for docs/screenshots/: the start-up screen and level 1 with the autopilot
// driving.   node web/screenshots.js [OUT_DIR]   (after ./play web --build)
'use strict';
const path = require('path');
const h = require('./tests/harness.js');

(async () => {
  const out = process.argv[2] || path.join(__dirname, '..', 'docs', 'screenshots');
  const server = await h.serve(h.SITE, 0);
  const url = (q) => `http://127.0.0.1:${server.address().port}/${q}`;
  const browser = await h.launch(h.tempProfile());
  const { page, log } = await h.open(browser);
  await page.setViewport({ ...h.PHONE, deviceScaleFactor: 2 });
  await page.goto(url('?ads=0'));
  await h.waitForLine(log, 'kerbside: first frame', 30000);
  await h.waitFor(page, 'Canvas/Play/PlayButton', (q) => q.found && q.usable, 15000);
  await new Promise((r) => setTimeout(r, 1000));
  await page.screenshot({ path: path.join(out, 'web-startup.png') });
  await page.goto(url('?scene=gameplay&level=1&autoplay=1&ads=0'));
  await h.waitForLine(log, 'autoplay: level 1 in "gameplay"', 30000);
  await new Promise((r) => setTimeout(r, 12000));
  await page.screenshot({ path: path.join(out, 'web-level1.png') });
  await browser.close();
  server.close();
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
