// What the browser tests and the frame benchmark share: the built page served
// from build-web on a free loopback port, and Debian's Chromium, headless,
// drawing WebGL 2 with SwiftShader, driven through its DevTools protocol.
import { execFileSync, spawn } from 'node:child_process';
import { createServer as createTcpServer } from 'node:net';
import { createReadStream, existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
export const root = resolve(here, '../..');
export const buildDir = resolve(process.env.QV_WEB_BUILD_DIR || join(root, 'build-web'));

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

// Serves the files of folder (no listing, nothing outside it); resolves to
// {url, close}.
export function serveFolder(folder = buildDir) {
  const base = resolve(folder) + sep;
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = normalize(join(base, path === '/' ? 'quorvane.html' : path));
    if (!file.startsWith(base) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
    createReadStream(file).pipe(res);
  });
  return new Promise((done) => {
    server.listen(0, '127.0.0.1', () => {
      done({ url: `http://127.0.0.1:${server.address().port}/quorvane.html`, close: () => server.close() });
    });
  });
}

// The chromium on PATH, or $QV_CHROMIUM.
export function chromiumPath() {
  if (process.env.QV_CHROMIUM) return process.env.QV_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {}
  }
  throw new Error('no chromium on PATH (Debian package chromium; scripts/deps installs it)');
}

// A fresh profile each time, so IndexedDB starts empty unless a test keeps it.
export async function launchBrowser({ width = 1280, height = 720, profile } = {}) {
  const userDataDir = profile || mkdtempSync(join(tmpdir(), 'qv-chromium-'));
  const args = [
    '--headless=new', '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-quic', '--disable-extensions',
    // WebGL 2 on the CPU: SwiftShader through ANGLE.
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
    `--window-size=${width},${height}`,
  ];
  // Chromium will not start as root with its sandbox; players are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), headless: true, userDataDir, args,
    defaultViewport: { width, height }, protocolTimeout: 120000,
  });
  const close = async () => {
    await browser.close();
    if (!profile) rmSync(userDataDir, { recursive: true, force: true });
  };
  return { browser, userDataDir, close };
}

// Opens the game and collects its console; resolves once the page runs.
// locale: the browser's language for this page (navigator.language).
export async function openGame(browser, url, { locale } = {}) {
  const page = await browser.newPage();
  // As a browser set to that language reports it (headless keeps its own otherwise).
  if (locale)
    await page.evaluateOnNewDocument((l) => {
      Object.defineProperty(navigator, 'language', { get: () => l });
      Object.defineProperty(navigator, 'languages', { get: () => [l] });
    }, locale);
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push('page error: ' + e.message));
  await page.goto(url, { waitUntil: 'load' });
  return { page, log };
}

// Waits until the game's published state satisfies test (Module.qvState).
export async function waitForState(page, test, { timeout = 60000, what = 'the game state' } = {}) {
  const started = Date.now();
  for (;;) {
    const state = await page.evaluate(() => (typeof Module !== 'undefined' ? Module.qvState || null : null));
    if (state && test(state)) return state;
    if (Date.now() - started > timeout) throw new Error(`timed out waiting for ${what}; last state ${JSON.stringify(state)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// How much of a PNG screenshot is not one colour: the share of pixels that
// differ from the most common one, sampled.
export async function pictureVariety(page, png) {
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    const counts = new Map();
    let n = 0;
    for (let i = 0; i < px.length; i += 4 * 7) {
      const key = (px[i] >> 3) << 10 | (px[i + 1] >> 3) << 5 | (px[i + 2] >> 3);
      counts.set(key, (counts.get(key) || 0) + 1);
      ++n;
    }
    const top = Math.max(...counts.values());
    return { differing: 1 - top / n, colours: counts.size };
  }, Buffer.from(png).toString('base64'));
}

// The desktop build's programs, for the tests that need a service or a desktop client.
const bin = resolve(process.env.QV_BUILD_DIR || join(root, 'build'), 'bin');
// $QV_SERVER_BINARY: a service built elsewhere.
export const serverBinary = process.env.QV_SERVER_BINARY || join(bin, 'quorvane-server');
export const clientBinary = join(bin, 'quorvane');

export function serverSpeaksWebSocket() {
  if (!existsSync(serverBinary)) return false;
  try {
    return execFileSync(serverBinary, ['--help'], { encoding: 'utf8' }).includes('--ws-port');
  } catch {
    return false;
  }
}

// A port that was free a moment ago (TCP, and the same number for UDP is tried).
export function freePort() {
  return new Promise((done, fail) => {
    const probe = createTcpServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });
}

// Lines of a child's output, and a promise of its exit code.
export function run(program, args, name) {
  const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = [];
  for (const stream of [child.stdout, child.stderr])
    stream.on('data', (d) => lines.push(...d.toString().split('\n').filter(Boolean).map((l) => `[${name}] ${l}`)));
  const exited = new Promise((done) => child.on('exit', (code) => done(code)));
  return { child, lines, exited };
}
