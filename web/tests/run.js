// The browser game in headless Chromium: each test on the built site (build-web/site, or
// KERBSIDE_SITE), served on 127.0.0.1 on a free port. Prints one line a test and exits 1 when
// any failed. Screenshots go to build-web/web-tests/.
//   node web/tests/run.js [NAME...]     (start, autoplay, save, offline, fingers, touch, tilt)
// Without names, every test.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness.js');
const png = require('./png.js');

const SHOTS = path.join(h.SITE, '..', 'web-tests');
fs.mkdirSync(SHOTS, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A screenshot of what the page shows, kept, that must be a drawn frame.
async function drawnFrame(page, name) {
  const file = path.join(SHOTS, name + '.png');
  const img = png.decode(await page.screenshot({ path: file }));
  assert.strictEqual(img.width, h.PHONE.width, name + ': the page is the viewport wide');
  const colours = png.distinctColours(img);
  assert.ok(colours > 40, `${name}: ${colours} colours in ${file}, not a drawn frame`);
  return img;
}

// From the start-up screen to the day run's level select, by taps.
async function resumeFromStart(page) {
  await h.tap(page, 'Canvas/Play/PlayButton');
  await h.tap(page, 'Canvas/Play/Home/Start', 30000);
  await h.tap(page, 'Canvas/Play/Garage/Select');
  await h.tap(page, 'Canvas/Play/Modes/Day');
}

async function autoplayLevel1(page, log, url) {
  await page.goto(url);
  await h.waitForLine(log, 'kerbside: first frame', 30000);
  await h.waitForLine(log, 'autoplay: level 1 in "gameplay"', 10000);
  // About 70 s of game time; the browser runs it in real time.
  const end = await h.waitForLine(log, /^autoplay: level 1 (completed|failed|neither)/, 240000);
  assert.match(end, /^autoplay: level 1 completed after [0-9.]+ s of game time, \d+ stops? served$/);
}

const tests = {
  // The start-up screen, then the menu, the garage, the day run and level 1, each by a tap.
  async start(ctx) {
    const { page, log } = await ctx.page();
    await page.goto(ctx.url('?ads=0'));
    await h.waitForLine(log, 'kerbside: first frame', 30000);
    await h.waitFor(page, 'Canvas/Play/PlayButton', (q) => q.found && q.usable, 15000);
    await drawnFrame(page, 'start-up');
    await h.tap(page, 'Canvas/Play/PlayButton');
    await h.waitFor(page, 'Canvas/Play/Home/Start', (q) => q.scene === 'Main' && q.found, 30000);
    await sleep(500);
    await drawnFrame(page, 'main-menu');
    await h.tap(page, 'Canvas/Play/Home/Start');
    await h.tap(page, 'Canvas/Play/Garage/Select');
    await h.tap(page, 'Canvas/Play/Modes/Day');
    // A first visit: level 1 open, level 2 not yet.
    await h.waitFor(page, 'Canvas/Play/LevelSelect/Grid/Level1', (q) => q.found && q.usable, 15000);
    const two = await h.query(page, 'Canvas/Play/LevelSelect/Grid/Level2');
    assert.strictEqual(two.usable, false, 'level 2 is locked on a first visit');
    await h.tap(page, 'Canvas/Play/LevelSelect/Grid/Level1');
    await h.waitFor(page, 'bus', (q) => q.scene === 'gameplay' && q.found, 60000);
    await h.waitFor(page, 'Canvas/Control/Gas', (q) => q.found && q.usable, 30000);
    await sleep(1000);
    await drawnFrame(page, 'level-1');
  },

  // The address's autoplay drives level 1 to its end and says so as the headless one does.
  async autoplay(ctx) {
    const { page, log } = await ctx.page();
    await autoplayLevel1(page, log, ctx.url('?scene=gameplay&level=1&autoplay=1&ads=0'));
    await drawnFrame(page, 'autoplay-done');
  },

  // Level 1 completed (by the autopilot, into the saved progress), then a reload: level 2 is
  // open on the level-select screen.
  async save(ctx) {
    const { page, log } = await ctx.page();
    await autoplayLevel1(page, log, ctx.url('?scene=gameplay&level=1&autoplay=1&ads=0&save=1'));
    // The completion's writes, through to IndexedDB.
    await page.waitForFunction(() => Module.kerbsideSaves > 0 && Module.kerbsideSaved(),
                               { timeout: 10000 });
    // The tab closed, a new one opened on the game.
    await page.close();
    const again = await ctx.page();
    await again.page.goto(ctx.url('?ads=0'));
    await h.waitForLine(again.log, 'kerbside: first frame', 30000);
    await resumeFromStart(again.page);
    const two = await h.waitFor(again.page, 'Canvas/Play/LevelSelect/Grid/Level2', (q) => q.found, 15000);
    assert.strictEqual(two.usable, true, 'level 2 is open after level 1 was completed');
    await drawnFrame(again.page, 'level-select-after-reload');
    // And a reload of that tab still has it.
    again.log.lines.length = 0;
    await again.page.reload();
    await h.waitForLine(again.log, 'kerbside: first frame', 30000);
    await resumeFromStart(again.page);
    const still = await h.waitFor(again.page, 'Canvas/Play/LevelSelect/Grid/Level2', (q) => q.found, 15000);
    assert.strictEqual(still.usable, true, 'level 2 is still open after a reload');
  },

  // Two fingers at once, each its own pointer holding its own button: the accelerator stays
  // down under the first while the second presses and slides on the camera button; lifting
  // them ends both holds, and the camera button's press changes the view once.
  async fingers(ctx) {
    const { page } = await ctx.page();
    await page.goto(ctx.url('?scene=gameplay&level=1&ads=0'));
    const gas = await h.waitFor(page, 'Canvas/Control/Gas', (q) => q.found && q.usable, 60000);
    const cam = await h.waitFor(page, 'Canvas/Control/Camera', (q) => q.found && q.usable, 10000);
    const cab = async () => (await h.query(page, 'Bus/DriveCam/Cab')).found;
    const cabBefore = await cab();
    const cdp = await page.createCDPSession();
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id, radiusX: 5, radiusY: 5, force: 1 })),
    });
    const pedal = { x: gas.x + gas.w / 2, y: gas.y + gas.h / 2, id: 1 };
    const other = { x: cam.x + cam.w / 2, y: cam.y + cam.h / 2, id: 2 };
    await touch('touchStart', [pedal]);
    await h.waitFor(page, 'Canvas/Control/Gas', (q) => q.heldBy === 0 && q.flags.needle === true, 5000);
    await touch('touchStart', [pedal, other]);
    await h.waitFor(page, 'Canvas/Control/Camera', (q) => q.heldBy === 1, 5000);
    for (let i = 1; i <= 5; ++i) {
      await touch('touchMove', [pedal, { ...other, x: other.x + i * 2, y: other.y + i }]);
      await sleep(50);
    }
    await sleep(300);
    const both = [await h.query(page, 'Canvas/Control/Gas'), await h.query(page, 'Canvas/Control/Camera')];
    assert.strictEqual(both[0].heldBy, 0, 'the first finger still holds the accelerator');
    assert.strictEqual(both[0].flags.needle, true, 'the pedal stays down');
    assert.strictEqual(both[1].heldBy, 1, 'the second finger holds the camera button');
    assert.strictEqual(await cab(), cabBefore, 'no view change before the camera button is let go');
    await drawnFrame(page, 'two-fingers');
    await touch('touchEnd', []);
    await h.waitFor(page, 'Canvas/Control/Gas', (q) => q.heldBy === -1 && q.flags.needle === false, 5000);
    await h.waitFor(page, 'Canvas/Control/Camera', (q) => q.heldBy === -1, 5000);
    await sleep(300);
    assert.strictEqual(await cab(), !cabBefore, 'one view change for the one press');
  },

  // Two fingers at once: one holds the accelerator, the other turns the on-screen wheel.
  async touch(ctx) {
    const { page } = await ctx.page();
    await page.goto(ctx.url('?scene=gameplay&level=1&ads=0'));
    const gas = await h.waitFor(page, 'Canvas/Control/Gas', (q) => q.found && q.usable, 60000);
    await sleep(1500);  // the bus settles on its wheels
    const before = await h.query(page, 'bus');
    const cdp = await page.createCDPSession();
    const pedal = { x: gas.x + gas.w / 2, y: gas.y + gas.h / 2, id: 1 };
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id, radiusX: 5, radiusY: 5, force: 1 })),
    });
    await touch('touchStart', [pedal]);
    await sleep(300);
    // The on-screen wheel sits bottom left (app/desktop/wheel_control.cpp: centre 330 px
    // from the left and 125 px up, radius 95, on a 1280x720 layout): the second finger takes
    // its rim at the top and turns it a quarter round to the right.
    const scale = Math.min(h.PHONE.width / 1280, h.PHONE.height / 720);
    const centre = { x: 330 * scale, y: h.PHONE.height - 125 * scale };
    const rim = 95 * scale * 0.8;
    const at = (deg) => ({ x: centre.x + rim * Math.cos(deg * Math.PI / 180),
                           y: centre.y + rim * Math.sin(deg * Math.PI / 180), id: 2 });
    await touch('touchStart', [pedal, at(-90)]);
    for (let i = 1; i <= 20; ++i) {
      await touch('touchMove', [pedal, at(-90 + i * 4.5)]);
      await sleep(100);
    }
    await sleep(1500);
    const after = await h.query(page, 'bus');
    await drawnFrame(page, 'two-fingers-drive');
    await touch('touchEnd', []);
    const moved = Math.hypot(after.position[0] - before.position[0], after.position[2] - before.position[2]);
    const turn = Math.atan2(after.forward[0], after.forward[2]) - Math.atan2(before.forward[0], before.forward[2]);
    assert.ok(moved > 3, `the bus moves with the accelerator held: ${moved.toFixed(2)} m`);
    assert.ok(Math.abs(turn) > 0.05, `the bus turns while the accelerator is held: ${turn.toFixed(3)} rad`);
  },

  // The page's motion events steer: tilt is offered once they come, chosen on the settings
  // screen from the pause panel, and with the wheel mode off the bus steers by the roll.
  async tilt(ctx) {
    const { page } = await ctx.page();
    await page.goto(ctx.url('?scene=gameplay&level=1&ads=0'));
    const gas = await h.waitFor(page, 'Canvas/Control/Gas', (q) => q.found && q.usable, 60000);
    const row = 'Canvas/Settings/Option12', label = row + '/Label';
    assert.strictEqual((await h.query(page, label)).text, 'Steering: buttons (no tilt sensor)');
    // Gravity of the phone rolled `deg` degrees right as the player sees the picture, in the
    // device's axes, for the screen's orientation of the moment.
    const roll = (deg) => page.evaluate((deg) => {
      const a = ((screen.orientation ? screen.orientation.angle : window.orientation) || 0) * Math.PI / 180;
      const r = deg * Math.PI / 180, up = 9.80665 * Math.cos(r), right = -9.80665 * Math.sin(r);
      window.dispatchEvent(new DeviceMotionEvent('devicemotion', {
        accelerationIncludingGravity: { x: up * Math.sin(a) + right * Math.cos(a),
                                        y: up * Math.cos(a) - right * Math.sin(a), z: 0 },
        interval: 16 }));
    }, deg);
    await roll(0);
    assert.strictEqual((await h.query(page, '')).tiltSensor, true, 'the motion event is a sensor');
    await h.tap(page, 'Canvas/HUD/Pause');
    await h.tap(page, 'Canvas/PausePanel/Gear');
    await h.waitFor(page, label, (q) => q.found && q.text === 'Steering: buttons', 5000);
    await h.tap(page, row);
    await h.waitFor(page, label, (q) => q.text === 'Steering: tilt', 5000);
    await drawnFrame(page, 'tilt-settings');
    await h.tap(page, 'Canvas/Settings/Back');
    await h.tap(page, 'Canvas/PausePanel/Resume');
    await h.tap(page, 'Canvas/Control/HideWheel');
    await h.waitFor(page, 'bus', (q) => q.wheel === false, 5000);
    await roll(25);
    // (25 / 35 - 0.15) / 0.85 at the default dead zone, once eased in
    const right = await h.waitFor(page, 'bus', (q) => Math.abs(q.steer - 0.664) < 0.01, 5000);
    const cdp = await page.createCDPSession();
    const pedal = { x: gas.x + gas.w / 2, y: gas.y + gas.h / 2, radiusX: 5, radiusY: 5, force: 1, id: 1 };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [pedal] });
    await sleep(2500);
    const after = await h.query(page, 'bus');
    await drawnFrame(page, 'tilt-drive');
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    const turn = Math.atan2(after.forward[0], after.forward[2]) - Math.atan2(right.forward[0], right.forward[2]);
    assert.ok(Math.abs(turn) > 0.05, `the bus turns by the tilt: ${turn.toFixed(3)} rad`);
    await roll(-25);
    await h.waitFor(page, 'bus', (q) => Math.abs(q.steer + 0.664) < 0.01, 5000);
  },

  // After a first visit the service worker has every file: with the server gone, the page
  // still starts.
  async offline(ctx) {
    const { page, log } = await ctx.page();
    await page.goto(ctx.url('?ads=0'));
    await h.waitForLine(log, 'kerbside: first frame', 30000);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 15000 });
    await ctx.stopServer();
    log.lines.length = 0;
    await page.reload();
    await h.waitForLine(log, 'kerbside: first frame', 30000);
    await drawnFrame(page, 'offline');
  },
};

async function main() {
  const names = process.argv.slice(2).length ? process.argv.slice(2)
                                             : Object.keys(tests);
  let failed = 0;
  for (const name of names) {
    if (!tests[name]) throw new Error('no test ' + name);
    const started = Date.now();
    let server = await h.serve(h.SITE, 0);
    const port = server.address().port;
    const profile = h.tempProfile();
    const browser = await h.launch(profile);
    const pages = [];
    const ctx = {
      url: (q) => `http://127.0.0.1:${port}/${q}`,
      page: async () => {
        const p = await h.open(browser);
        pages.push(p);
        return p;
      },
      stopServer: () => new Promise((r) => {
        server.closeAllConnections();
        server.close(r);
        server = null;
      }),
    };
    let error = null;
    try {
      await tests[name](ctx);
      for (const p of pages)
        assert.deepStrictEqual(p.log.errors, [], 'no error on the console');
    } catch (e) {
      error = e;
    }
    await browser.close();
    if (server) server.close();
    fs.rmSync(profile, { recursive: true, force: true });
    const secs = ((Date.now() - started) / 1000).toFixed(1);
    if (error) {
      ++failed;
      console.log(`web test ${name}: FAILED after ${secs} s\n  ${error.stack || error}`);
      for (const p of pages) console.log('  console:\n    ' + p.log.lines.slice(-25).join('\n    '));
    } else {
      console.log(`web test ${name}: passed in ${secs} s`);
    }
  }
  console.log(`web tests: ${names.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
