// The browser build in headless Chromium, used as a person would: the main
// menu on screen, the tutorial played with touches sent through the
// browser's protocol and with the keyboard, a setting changed in the pause
// menu that is still there after a reload.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { freePort, launchBrowser, openGame, pictureVariety, run, serveFolder, serverBinary, serverSpeaksWebSocket, waitForState } from './harness.mjs';

let server;
// Pictures a person would look at, kept after the run.
const shots = join(tmpdir(), 'qv-web-shots');
before(async () => {
  mkdirSync(shots, { recursive: true });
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

// Opened with a click, or with a tap as on a phone (the display then shows
// the touch controls from the start).
async function openTutorial(page, { tap = false } = {}) {
  await waitForState(page, (s) => s.scene === 'MainMenu' && s.frame > 5, { what: 'the main menu' });
  const [x, y] = await waitForWidget(page, 'Button Tutorial');
  if (tap) await page.touchscreen.tap(x, y);
  else await page.mouse.click(x, y);
  await waitForState(page, (s) => s.scene === 'Tutorial' && s.player, { what: 'the tutorial with its player' });
}

// A click into the view captures the pointer; as a person would, the click
// is repeated if it came before play offered the capture. Done once the game
// heard of the lock from the browser (its log says so), so that a release
// after it is the release of a lock the game had. The state then.
async function capturePointer(page, log) {
  const heard = () => log.filter((l) => l.includes('Pointer locked')).length;
  const before = heard();
  for (let attempt = 0; ; ++attempt) {
    await page.mouse.click(640, 300);
    try {
      await waitForState(page, (t) => t.pointerLocked, { timeout: 1500, what: 'the pointer locked' });
      await page.waitForFunction(() => document.pointerLockElement === Module.canvas, { timeout: 10000 });
      for (let i = 0; i < 100 && heard() === before; ++i) await new Promise((r) => setTimeout(r, 50));
      assert.ok(heard() > before, 'the game never heard of the lock');
      return await waitForState(page, (t) => t.pointerLocked, { what: 'the pointer locked' });
    } catch (e) {
      if (attempt >= 6) throw e;
    }
  }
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
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    await openTutorial(page, { tap: true });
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

// A finger still on the joystick when the page loses the focus (another tab,
// a call coming in) lets go: no finger-up may ever come for it.
test('a joystick finger held while the page loses the focus stops walking', async () => {
  const { browser, close } = await launchBrowser();
  try {
    const { page } = await openGame(browser, server.url);
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    await openTutorial(page, { tap: true });
    const [jx, jy] = await waitForWidget(page, 'JoystickArea');
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: jx, y: jy, id: 1 }] });
    for (let step = 1; step <= 12; ++step) {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: jx, y: jy - step * 10, id: 1 }] });
      await new Promise((r) => setTimeout(r, 50));
    }
    const pushed = await waitForState(page, (s) => s.axes.Vertical > 0.5, { what: 'the joystick pushed forward' });
    await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
    const after = await waitForState(page, (s) => s.frame > pushed.frame + 5, { what: 'frames after the focus went' });
    assert.equal(after.axes.Vertical, 0, 'the joystick finger walks on after the focus went');
    const later = await waitForState(page, (s) => s.frame > after.frame + 30, { what: 'half a second later' });
    const [x0, , z0] = after.player.position, [x1, , z1] = later.player.position;
    assert.ok(Math.hypot(x1 - x0, z1 - z0) < 0.05, `the player walks on: ${after.player.position} to ${later.player.position}`);
  } finally {
    await close();
  }
});

// A phone held upright: the tutorial played with fingers alone, as a person
// does it. The joystick finger walks and a look finger right of it steers to
// the first terminal and tilts the view onto it; a finger held on the
// interact button downloads.
test('on a phone, fingers walk to the first terminal and the interact button downloads', async () => {
  const { browser, close } = await launchBrowser();
  try {
    const { page } = await openGame(browser, server.url);
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    const cdp = await page.createCDPSession();
    await openTutorial(page, { tap: true });
    await waitForState(page, (s) => s.touchControls && !s.centreMark, { what: 'the touch controls after a tap' });
    const [jx, jy] = await waitForWidget(page, 'JoystickArea');
    const [width, height] = await page.evaluate(() => [innerWidth, innerHeight]);
    // The look finger's band: right of the joystick, clear of the buttons below.
    const band = { left: width * 0.62, right: width - 12, y: height * 0.4 };
    let look = { x: band.right, y: band.y, id: 2 };
    let push = 0;
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    const fingers = () => [{ x: jx, y: jy - push, id: 1 }, look];
    await touch('touchStart', fingers());
    // Moves the look finger by dx, dy; near the band's end it is lifted and put down again.
    const turn = async (dx, dy) => {
      if (look.x + dx < band.left || look.x + dx > band.right || look.y + dy > height * 0.6) {
        // The protocol lifts fingers all at once; the joystick finger goes
        // down again where it started, as it steers from there.
        await touch('touchEnd', []);
        look = { x: dx < 0 ? band.right : band.left, y: band.y, id: 2 };
        await touch('touchStart', [{ x: jx, y: jy, id: 1 }, look]);
      }
      look = { ...look, x: look.x + dx, y: look.y + dy };
      await touch('touchMove', fingers());
      await new Promise((r) => setTimeout(r, 40));
    };
    const yawError = (s, x, z) => {
      const want = (Math.atan2(x - s.player.position[0], z - s.player.position[2]) * 180) / Math.PI;
      return ((want - s.player.angles[1] + 540) % 360) - 180;
    };
    const state = () => page.evaluate(() => Module.qvState);

    // In front of "Terminal Rot" (the tutorial's first, facing -z at z 7.53).
    const spot = [-6, 6.33];
    let s = await state();
    const deadline = Date.now() + 90000;
    for (;;) {
      s = await state();
      const distance = Math.hypot(spot[0] - s.player.position[0], spot[1] - s.player.position[2]);
      if (distance < 0.35) break;
      assert.ok(Date.now() < deadline, `the fingers did not get the player to the terminal: at ${s.player.position}`);
      const error = yawError(s, spot[0], spot[1]);
      push = Math.abs(error) < 25 ? (distance < 1 ? 40 : 90) : 0;
      await turn(Math.max(-30, Math.min(30, error * 1.5)), 0);
    }
    push = 0;
    // Face the terminal, then tilt down until it is in focus.
    for (let i = 0; i < 80 && Math.abs(((0 - (s = await state()).player.angles[1] + 540) % 360) - 180) > 4; ++i)
      await turn(Math.max(-20, Math.min(20, (((0 - s.player.angles[1] + 540) % 360) - 180) * 1.5)), 0);
    for (let i = 0; i < 60 && (s = await state()).player.focus !== 'Terminal Rot'; ++i) await turn(0, 6);
    assert.equal(s.player.focus, 'Terminal Rot', 'the terminal never came into focus');
    await touch('touchEnd', []);

    const before = (await state()).player.carried;
    const [bx, by] = await waitForWidget(page, 'Interagieren');
    await touch('touchStart', [{ x: bx, y: by, id: 9 }]);
    const held = await waitForState(page, (t) => t.player.carried > before + 1, { timeout: 20000, what: 'a download' });
    await touch('touchEnd', []);
    const after = await waitForState(page, (t) => t.frame > held.frame + 10, { what: 'frames after the release' });
    await new Promise((r) => setTimeout(r, 300));
    const still = await state();
    assert.ok(held.player.carried > before, `holding the interact button downloaded nothing (${before})`);
    assert.ok(still.player.carried - after.player.carried < 1, 'the download went on after the finger left');
    assert.ok(still.touchControls && !still.centreMark, 'a touch player sees the touch controls, not the centre mark');
    await page.screenshot({ path: join(shots, 'phone-tutorial-touch.png') });
  } finally {
    await close();
  }
});

// The desktop's capture in the browser: during play a click into the view
// locks the pointer (the browser grants it during the click); when the
// browser lets it go by itself, as it does on Escape, the game pauses as
// Escape does. Keys and the mouse show the centre mark, a touch the touch
// controls.
test('a click captures the pointer, its release by the browser pauses, and the device picks the controls', async () => {
  const { browser, close } = await launchBrowser();
  let log;
  try {
    let page;
    ({ page, log } = await openGame(browser, server.url));
    await openTutorial(page);
    let s = await waitForState(page, (t) => t.centreMark || t.touchControls, { what: 'the display' });
    assert.equal(s.device, 'keyboardMouse');
    assert.ok(s.centreMark && !s.touchControls, `a mouse player sees the touch controls: ${JSON.stringify(s)}`);

    s = await capturePointer(page, log);
    assert.equal(s.paused, false, 'the capturing click paused the game');

    await page.evaluate(() => document.exitPointerLock());
    s = await waitForState(page, (t) => t.paused, { timeout: 10000, what: 'the pause menu after the browser let the pointer go' });
    assert.equal(s.pointerLocked, false);

    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    await page.keyboard.press('Escape');  // back to play
    await waitForState(page, (t) => !t.paused, { timeout: 10000, what: 'the pause menu closed' });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: 900, y: 360, id: 1 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    s = await waitForState(page, (t) => t.touchControls, { timeout: 10000, what: 'the touch controls after a touch' });
    assert.ok(s.device === 'touch' && !s.centreMark, JSON.stringify(s));
    await page.keyboard.press('KeyW');
    s = await waitForState(page, (t) => t.centreMark, { timeout: 10000, what: 'the centre mark after a key' });
    assert.ok(s.device === 'keyboardMouse' && !s.touchControls, JSON.stringify(s));
  } catch (e) {
    e.message += '\n' + (log || []).slice(-30).join('\n');
    throw e;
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

// With the pointer locked the page sees no pointer move, only the mouse's
// motion (movementX): it turns the view as the desktop's captured mouse does.
test('the captured mouse turns the view by its motion', async () => {
  const { browser, close } = await launchBrowser();
  try {
    const { page, log } = await openGame(browser, server.url);
    await openTutorial(page);
    await capturePointer(page, log);
    const yaw = (s) => s.player.angles[1];  // the standing body faces where the view looks
    const before = await waitForState(page, (s) => s.player, { what: 'the player' });
    // 200 px to the right in steps: 0.1 look units a pixel at the default sensitivity of 2.
    for (let x = 650; x <= 840; x += 10) {
      await page.mouse.move(x, 300);
      await new Promise((r) => setTimeout(r, 15));
    }
    const after = await waitForState(page, (s) => s.frame > before.frame + 10 && s.axes['Mouse X'] === 0,
                                     { what: 'the view at rest after the motion' });
    const turned = ((yaw(after) - yaw(before) + 540) % 360) - 180;
    assert.ok(Math.abs(turned - 40) < 8, `200 px turned the view by ${turned} degrees, not about 40`);
    assert.equal(after.pointerLocked, true);
  } finally {
    await close();
  }
});

// While a text input has the keyboard, a typed key is the field's: W walks
// nobody, Q checks no shoulder, and Backspace edits; the key popup then joins
// by what was typed (a service to connect to lets the private game be chosen).
test('a key typed into a text field goes to the field, not to the game', {
  skip: !serverSpeaksWebSocket() && 'no quorvane-server with --ws-port in build/',
}, async () => {
  const wsPort = await freePort();
  const service = run(serverBinary, ['--bind', '127.0.0.1', '--port', String(await freePort()), '--ws-port', String(wsPort)],
                      'server');
  const { browser, close } = await launchBrowser();
  try {
    const { page, log } = await openGame(browser, `${server.url}?server=ws://127.0.0.1:${wsPort}`);
    await waitForState(page, (s) => s.scene === 'MainMenu' && s.frame > 5, { what: 'the main menu' });
    const held = async (key) => {
      await page.keyboard.down(key);
      const s = await waitForState(page, (t) => t.frame > 0, { what: 'a frame' });
      const later = await waitForState(page, (t) => t.frame > s.frame + 3, { what: 'frames with the key held' });
      await page.keyboard.up(key);
      return later.axes.Vertical;
    };
    assert.equal(await held('KeyW'), 1, 'W plays where no field has the keyboard');
    for (let i = 0; i < 300 && !log.some((l) => l.includes('connected to master')); ++i) await new Promise((r) => setTimeout(r, 100));
    const menu = 'MainMenuCanvasOverlay/Menu/';
    for (const name of ['Linke Spalte/Button Privat', 'Seitenwahl/Sicherheit/Button', 'Schluesselfenster/Schluessel']) {
      const [x, y] = await waitForWidget(page, menu + name);
      await page.mouse.click(x, y);
    }
    const field = menu + 'Schluesselfenster/Schluessel';
    // Typed at once after the click, before a frame focused the field.
    await page.keyboard.type('wasd Q7e');
    await page.keyboard.press('Backspace');
    const typed = await waitForState(page, (t) => t.frame > 0, { what: 'a frame' });
    await waitForState(page, (t) => t.frame > typed.frame + 2, { what: 'frames after the typing' });
    assert.equal(await page.evaluate((n) => Module.qvTextOf(n), field), 'wasd Q7', 'the field holds what was typed');
    assert.equal(await held('KeyW'), 0, 'W held in the field walks nobody');
    assert.equal(await page.evaluate((n) => Module.qvTextOf(n), field), 'wasd Q7w');
    const [x, y] = await waitForWidget(page, menu + 'Schluesselfenster/Button Beitreten');
    await page.mouse.click(x, y);
    for (let i = 0; i < 100 && !log.some((l) => l.includes('Trying to join room: ')); ++i) await new Promise((r) => setTimeout(r, 100));
    assert.ok(log.some((l) => l.includes('Trying to join room: wasd Q7w')), 'the typed key is not the one joined:\n' + log.join('\n'));
  } catch (e) {
    e.message += '\n' + service.lines.slice(-20).join('\n');
    throw e;
  } finally {
    await close();
    service.child.kill('SIGTERM');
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
