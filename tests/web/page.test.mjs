// The browser build in headless Chromium, used as a person would: the main
// menu on screen, the tutorial played with touches sent through the
// browser's protocol and with the keyboard, a setting changed in the pause
// menu that is still there after a reload.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser, openGame, pictureVariety, serveFolder, waitForState } from './harness.mjs';

let server;
before(async () => {
  server = await serveFolder();
});
after(() => server.close());

const centreOf = (page, name) => page.evaluate((n) => Module.qvCenterOf(n), name);

async function waitForWidget(page, name, timeout = 30000) {
  const started = Date.now();
  for (;;) {
    const at = await centreOf(page, name);
    if (at) return at;
    if (Date.now() - started > timeout) throw new Error(`no "${name}" on screen after ${timeout} ms`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function openTutorial(page) {
  await waitForState(page, (s) => s.scene === 'MainMenu' && s.frame > 5, { what: 'the main menu' });
  const [x, y] = await waitForWidget(page, 'Button Tutorial');
  await page.mouse.click(x, y);
  await waitForState(page, (s) => s.scene === 'Tutorial' && s.player, { what: 'the tutorial with its player' });
}

const settingsFile = (page) =>
  page.evaluate(() => {
    try {
      return JSON.parse(new TextDecoder().decode(Module.FS.readFile('/data/settings.json')));
    } catch {
      return null;
    }
  });

test('the page shows the main menu', async () => {
  const { browser, close } = await launchBrowser();
  try {
    const { page, log } = await openGame(browser, server.url);
    await waitForState(page, (s) => s.scene === 'MainMenu' && s.frame > 30, { what: 'the main menu' });
    const png = await page.screenshot();
    const picture = await pictureVariety(page, png);
    // The title, four buttons and the ship: far from one flat colour.
    assert.ok(picture.differing > 0.03 && picture.colours > 20, `a blank screen: ${JSON.stringify(picture)}`);
    assert.ok(await centreOf(page, 'Button Tutorial'), 'no tutorial button on screen');
    assert.ok(log.some((l) => l.includes('WebGL 2.0')), 'the context is not WebGL 2:\n' + log.join('\n'));
    assert.ok(!log.some((l) => l.startsWith('page error')), log.join('\n'));
  } finally {
    await close();
  }
});

test('the canvas follows the page\'s size, a phone\'s pixels and its turning', async () => {
  const { browser, close } = await launchBrowser();
  try {
    const { page } = await openGame(browser, server.url);
    await waitForState(page, (s) => s.scene === 'MainMenu', { what: 'the main menu' });
    // A phone upright (three pixels a point, drawn at two), then on its side.
    const cases = [
      [{ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }, [780, 1688]],
      [{ width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true }, [1688, 780]],
      [{ width: 1024, height: 768, deviceScaleFactor: 1 }, [1024, 768]],
    ];
    for (const [viewport, screen] of cases) {
      await page.setViewport(viewport);
      const s = await waitForState(page, (s) => s.screen[0] === screen[0] && s.screen[1] === screen[1],
                                   { timeout: 10000, what: `a ${screen.join('x')} screen at ${viewport.width}x${viewport.height}` });
      const canvas = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
      assert.deepEqual(canvas, screen, 'the canvas draws at another size than the game thinks');
      assert.ok(await centreOf(page, 'Button Tutorial'), `no tutorial button at ${s.screen}`);
    }
  } finally {
    await close();
  }
});

test('the browser\'s language picks the texts', async () => {
  // English is the built-in table ("default"). Each in a new profile: the
  // first start stores its choice.
  for (const [locale, device, language] of [['de-DE', 'German', 'German'], ['en-GB', 'English', 'default']]) {
    const { browser, close } = await launchBrowser();
    try {
      const { page } = await openGame(browser, server.url, { locale });
      const s = await waitForState(page, (s) => s.scene === 'MainMenu', { what: 'the main menu' });
      assert.equal(s.deviceLanguage, device, locale);
      assert.equal(s.language, language, `${locale}: the texts are not the device's language`);
    } finally {
      await close();
    }
  }
});

test('touches move the joystick and turn the view', async () => {
  const { browser, close } = await launchBrowser();
  try {
    const { page } = await openGame(browser, server.url);
    await openTutorial(page);
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    // The touch controls show once a touch has been seen: a tap on the view first.
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: 900, y: 200, id: 9 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    const [jx, jy] = await waitForWidget(page, 'JoystickArea');
    const before = await waitForState(page, (s) => s.player, { what: 'the player' });

    // One finger on the joystick pushed up, a second one right of it swiping right.
    const look = { x: 900, y: 360 };
    const fingers = (up, right) => [
      { x: jx, y: jy - up, id: 1 },
      { x: look.x + right, y: look.y, id: 2 },
    ];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers(0, 0) });
    // Each frame's look, read as the frame publishes it: a look finger
    // turns only the frames in which it moved.
    await page.evaluate(() => {
      window.lookMost = 0;
      (function watch() {
        window.lookMost = Math.max(window.lookMost, Module.qvState.axes['Mouse X']);
        requestAnimationFrame(watch);
      })();
    });
    let held;
    for (let step = 1; step <= 30; ++step) {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: fingers(Math.min(step * 10, 120), step * 8) });
      await new Promise((r) => setTimeout(r, 50));
      const s = await page.evaluate(() => Module.qvState);
      if (step > 12 && !held) held = s;
    }
    const moved = await page.evaluate(() => Module.qvState);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    const released = await waitForState(page, (s) => s.frame > moved.frame + 3, { what: 'frames after the release' });

    assert.ok(held.axes.Vertical > 0.5, `the joystick did not push forward: ${JSON.stringify(held.axes)}`);
    assert.ok(Math.abs(held.axes.Horizontal) < 0.2, `the joystick went sideways: ${JSON.stringify(held.axes)}`);
    assert.ok((await page.evaluate(() => window.lookMost)) > 0, 'the look finger gave no look to the right');
    const [x0, , z0] = before.player.position, [x1, , z1] = moved.player.position;
    assert.ok(Math.hypot(x1 - x0, z1 - z0) > 0.3, `the player did not walk: ${before.player.position} to ${moved.player.position}`);
    const turned = Math.abs(((moved.player.angles[1] - before.player.angles[1] + 540) % 360) - 180);
    assert.ok(turned > 5, `the view did not turn: yaw ${before.player.angles[1]} to ${moved.player.angles[1]}`);
    assert.equal(released.axes.Vertical, 0, 'the joystick holds on after the finger left');
  } finally {
    await close();
  }
});

test('keys by their place walk the player', async () => {
  const { browser, close } = await launchBrowser();
  try {
    const { page } = await openGame(browser, server.url);
    await openTutorial(page);
    const before = await waitForState(page, (s) => s.player, { what: 'the player' });
    const [x0, , z0] = before.player.position;
    const walked = (s) => Math.hypot(s.player.position[0] - x0, s.player.position[2] - z0);
    await page.keyboard.down('KeyW');
    // A loaded machine draws fewer frames a second: walk until far enough or a few seconds of frames.
    const held = await waitForState(page, (s) => s.frame > before.frame + 20 && (walked(s) > 0.3 || s.frame > before.frame + 300),
                                    { what: 'frames with W held' });
    await page.keyboard.up('KeyW');
    const after = await waitForState(page, (s) => s.frame > held.frame + 3, { what: 'frames after the release' });
    assert.equal(held.axes.Vertical, 1, `W does not walk: ${JSON.stringify(held.axes)}`);
    assert.ok(walked(held) > 0.3, `the player did not walk: ${before.player.position} to ${held.player.position}`);
    assert.equal(after.axes.Vertical, 0, 'W holds on after its release');
  } finally {
    await close();
  }
});

test('a setting changed in the pause menu survives a reload', async () => {
  const profile = mkdtempSync(join(tmpdir(), 'qv-profile-'));
  let session = await launchBrowser({ profile });
  try {
    let { page } = await openGame(session.browser, server.url);
    await openTutorial(page);
    for (const name of ['PauseButton', 'Einstellungen']) {
      const [x, y] = await waitForWidget(page, name);
      await page.mouse.click(x, y);
    }
    const [sx, sy] = await waitForWidget(page, 'Regler');
    const stored = (await settingsFile(page))?.Sensitivity;
    // Near the slider's right end: well above the default of 2.
    await page.mouse.click(sx + 120, sy);
    const [bx, by] = await waitForWidget(page, 'ZurueckButton');
    await page.mouse.click(bx, by);
    let changed;
    for (let i = 0; i < 50 && !(changed && changed.Sensitivity !== stored); ++i) {
      changed = await settingsFile(page);
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.ok(changed && typeof changed.Sensitivity === 'number' && changed.Sensitivity !== stored,
              `the sensitivity was not stored: ${JSON.stringify(changed)} (before: ${stored})`);
    // The copy to IndexedDB finishes in the background; a moment is plenty.
    await page.waitForFunction(() => !Module.qvStorage || !Module.qvStorage.busy, { timeout: 10000 });

    await page.reload({ waitUntil: 'load' });
    await waitForState(page, (s) => s.scene === 'MainMenu', { what: 'the main menu after the reload' });
    assert.equal((await settingsFile(page))?.Sensitivity, changed.Sensitivity, 'a reload lost the setting');

    // And a browser started again on the same profile still has it.
    await session.close();
    session = await launchBrowser({ profile });
    ({ page } = await openGame(session.browser, server.url));
    await waitForState(page, (s) => s.scene === 'MainMenu', { what: 'the main menu in a new browser' });
    assert.equal((await settingsFile(page))?.Sensitivity, changed.Sensitivity, 'a new browser lost the setting');
  } finally {
    await session.close();
    rmSync(profile, { recursive: true, force: true });
  }
});
