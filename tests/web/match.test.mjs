// A whole match between the browser and the desktop: one quorvane-server
// that speaks ENet and WebSocket, a headless desktop client as the traitor
// (an AI player uploading) hosting a private game, and the browser page as
// the security (an AI player inspecting) joining it by key, to the replay on
// both sides.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { clientBinary, freePort, launchBrowser, openGame, run, serveFolder, serverBinary, serverSpeaksWebSocket, waitForState } from './harness.mjs';

test('the browser plays a whole match against a desktop client through one service', {
  skip: !serverSpeaksWebSocket() && 'quorvane-server has no --ws-port yet (the service\'s WebSocket side)',
  timeout: 240000,
}, async () => {
  const folder = mkdtempSync(join(tmpdir(), 'qv-match-'));
  const rules = join(folder, 'rules.json');
  writeFileSync(rules, JSON.stringify({ timeLimit: 45 }));  // the security wins when the time is up
  const enetPort = await freePort(), wsPort = await freePort();
  const key = `web${process.pid}`;
  const service = run(serverBinary, ['--bind', '127.0.0.1', '--port', String(enetPort), '--ws-port', String(wsPort)], 'server');
  const page = await serveFolder();
  const { browser, close } = await launchBrowser();
  let traitor;
  try {
    traitor = run(clientBinary, ['--headless', '--server', `127.0.0.1:${enetPort}`, '--host', key, '--autopilot', 'upload',
                                 '--rules', rules, '--data-dir', join(folder, 'traitor'), '--seconds', '200'], 'traitor');
    const url = `${page.url}?server=ws://127.0.0.1:${wsPort}&autopilot=inspect&join=${key}`;
    const { page: tab, log } = await openGame(browser, url);
    try {
      await waitForState(tab, (s) => s.scene === 'SpaceStation', { timeout: 60000, what: 'the station' });
      const end = await waitForState(tab, (s) => s.scene === 'Replay' && s.over, { timeout: 150000, what: 'the replay' });
      assert.equal(end.scene, 'Replay');
      assert.ok(log.some((l) => l.includes('Result: ')), 'the browser\'s AI player saw no result');
      assert.equal(await traitor.exited, 0, 'the desktop traitor did not reach its replay:\n' + traitor.lines.join('\n'));
    } catch (e) {
      e.message += '\n' + [...log, ...traitor.lines.slice(-40), ...service.lines.slice(-20)].join('\n');
      throw e;
    }
  } finally {
    traitor?.child.kill('SIGTERM');
    service.child.kill('SIGTERM');
    await close();
    page.close();
    rmSync(folder, { recursive: true, force: true });
  }
});
