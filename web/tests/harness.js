// What the browser tests share: the site served on a free port, headless Chromium with
// SwiftShader's WebGL, a phone-sized landscape touch viewport, the console kept, and ways to
// wait for the game and press its buttons.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { serve } = require('../serve.js');

const SITE = process.env.KERBSIDE_SITE || path.join(__dirname, '..', '..', 'build-web', 'site');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const PHONE = { width: 844, height: 390, deviceScaleFactor: 1, isMobile: true, hasTouch: true,
                isLandscape: true };

async function launch(profile) {
  const args = ['--use-gl=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
                '--autoplay-policy=no-user-gesture-required', '--no-first-run',
                '--no-default-browser-check'];
  // Chromium's sandbox needs an unprivileged user; as root it will not start with it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: CHROMIUM, headless: true, args, userDataDir: profile,
    defaultViewport: PHONE, protocolTimeout: 120000,
  });
}

// A page whose console is kept: every message, and the errors apart.
async function open(browser) {
  const page = await browser.newPage();
  const log = { lines: [], errors: [] };
  page.on('console', (m) => {
    const text = m.text();
    log.lines.push(text);
    if (m.type() === 'error') log.errors.push(text);
  });
  page.on('pageerror', (e) => log.errors.push('page error: ' + e.message));
  page.on('requestfailed', (r) => {
    // A navigation cut short by the test's own reload is no fault of the page.
    if (r.failure() && r.failure().errorText !== 'net::ERR_ABORTED')
      log.errors.push('request failed: ' + r.url() + ' ' + r.failure().errorText);
  });
  return { page, log };
}

async function waitForLine(log, test, timeoutMs) {
  const start = Date.now();
  for (;;) {
    const hit = log.lines.find((l) => (typeof test === 'string' ? l === test : test.test(l)));
    if (hit) return hit;
    if (Date.now() - start > timeoutMs)
      throw new Error('no console line ' + test + ' within ' + timeoutMs + ' ms; the console said:\n' +
                      log.lines.slice(-30).join('\n'));
    await new Promise((r) => setTimeout(r, 50));
  }
}

// What the game says about itself: the scene, and a button's place and state (nothing yet
// while the page is still loading).
async function query(page, what) {
  return page.evaluate((w) => (window.Module && Module.calledRun
    ? JSON.parse(Module.ccall('kerbside_query', 'string', ['string'], [w])) : { found: false }), what);
}

async function waitFor(page, what, test, timeoutMs) {
  const start = Date.now();
  for (;;) {
    const q = await query(page, what);
    if (test(q)) return q;
    if (Date.now() - start > timeoutMs)
      throw new Error('waited ' + timeoutMs + ' ms for ' + what + ': ' + JSON.stringify(q));
    await new Promise((r) => setTimeout(r, 100));
  }
}

// A finger's tap on a button once it is there and usable.
async function tap(page, buttonPath, timeoutMs = 30000) {
  const b = await waitFor(page, buttonPath, (q) => q.found && q.usable, timeoutMs);
  await page.touchscreen.tap(b.x + b.w / 2, b.y + b.h / 2);
  return b;
}

function tempProfile() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'kerbside-chromium-'));
}

module.exports = { SITE, PHONE, serve, launch, open, waitForLine, query, waitFor, tap, tempProfile };
