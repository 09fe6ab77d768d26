// What the browser tests share: the system's Chromium driven by Playwright (never a downloaded
// browser), the page served from the web build, a phone-sized context, the game's console through
// the page's test hook, and fingers through the DevTools protocol (Playwright's own touchscreen
// only taps).
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

import { startServer } from "../../apps/web/serve.mjs";

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const PAGE_DIR = resolve(process.env.BF_WEB_PAGE_DIR || join(ROOT, "build/web-game"));
export const ARTIFACTS = resolve(process.env.BF_WEB_ARTIFACTS || join(ROOT, "build/web-test"));

// The phone the tests hold: a 390 x 844 portrait screen at twice the pixels.
export const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

// Chromium from a setting (BF_CHROMIUM) or the PATH.
export function findChromium() {
  const set = process.env.BF_CHROMIUM;
  if (set) {
    if (!existsSync(set)) throw new Error(`BF_CHROMIUM=${set} does not exist`);
    return set;
  }
  for (const name of ["chromium", "chromium-browser", "google-chrome", "google-chrome-stable"]) {
    try {
      const path = execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
      if (path) return path;
    } catch {
      // not this one
    }
  }
  throw new Error("no Chromium on PATH (Debian package chromium) and BF_CHROMIUM is not set");
}

// Software WebGL2 (SwiftShader): the machines that run these tests have no GPU. The rest keeps a
// headless browser from reaching out to the network.
export const CHROMIUM_ARGS = [
  "--disable-gpu",
  "--enable-unsafe-swiftshader",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export async function launchBrowser(extraArgs = []) {
  // Playwright gives every launch a fresh profile folder of its own.
  return chromium.launch({ executablePath: findChromium(), headless: true, args: [...CHROMIUM_ARGS, ...extraArgs] });
}

export async function servePage() {
  if (!existsSync(join(PAGE_DIR, "index.html")) || !existsSync(join(PAGE_DIR, "game.wasm"))) {
    throw new Error(`no web build in ${PAGE_DIR}: run scripts/build-web`);
  }
  return startServer({ root: PAGE_DIR, host: "127.0.0.1", port: 0 });
}

export function artifact(name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  return join(ARTIFACTS, name);
}

// Opens the page and waits for its first frame. Returns what the page said on its console.
export async function openGame(page, url, { timeout = 30000 } = {}) {
  const log = [];
  page.on("console", (m) => log.push(m.text()));
  page.on("pageerror", (e) => log.push(`page error: ${e.message}`));
  await page.goto(url);
  try {
    await page.waitForFunction(() => window.brickfront && window.brickfront.firstFrameMs() > 0, null, { timeout });
  } catch (e) {
    throw new Error(`the game drew no frame within ${timeout} ms; the page said:\n${log.join("\n")}`);
  }
  return log;
}

export const gameConsole = (page, line) => page.evaluate((l) => window.brickfront.console(l), line);

// The position in a `get PATH` answer.
export async function positionOf(page, path) {
  const line = await gameConsole(page, `get ${path}`);
  const m = / pos=(-?[\d.]+),(-?[\d.]+),(-?[\d.]+)/.exec(line);
  if (!m) throw new Error(`no position in '${line}'`);
  return { x: Number(m[1]), y: Number(m[2]), z: Number(m[3]) };
}

// A UI rectangle from the console's `rect PATH`, in the page's CSS pixels (the game's screen
// counts canvas pixels from the bottom-left corner; the canvas covers the page from the top-left).
export async function rectOf(page, path) {
  const line = await gameConsole(page, `rect ${path}`);
  const size = /^canvas (\d+)x(\d+) pixels \(([\d.]+)x([\d.]+) css\)/.exec(await gameConsole(page, "page"));
  const points = [...line.matchAll(/\((-?[\d.]+), (-?[\d.]+)\)/g)];
  if (!line.startsWith("rect ") || points.length !== 5 || !size) throw new Error(`no rectangle in '${line}'`);
  const [pw, ph, cw, ch] = size.slice(1).map(Number);
  const css = ([, x, y]) => ({ x: (Number(x) * cw) / pw, y: ((ph - Number(y)) * ch) / ph });
  const corners = points.slice(0, 4).map(css);
  const xs = corners.map((p) => p.x);
  const ys = corners.map((p) => p.y);
  return {
    centre: css(points[4]),
    left: Math.min(...xs),
    top: Math.min(...ys),
    width: Math.max(...xs) - Math.min(...xs),
    height: Math.max(...ys) - Math.min(...ys),
    hidden: line.endsWith(" (hidden)"),
  };
}

// The frames the page has drawn so far.
export async function framesDrawn(page) {
  const line = await gameConsole(page, "page");
  const m = /, (\d+) frames, /.exec(line);
  if (!m) throw new Error(`no frame count in '${line}'`);
  return Number(m[1]);
}

// Waits until the page has drawn `count` more frames (real frames: the game steps by real time).
export async function waitFrames(page, count, timeout = 30000) {
  const target = (await framesDrawn(page)) + count;
  await page.waitForFunction((t) => {
    const m = /, (\d+) frames, /.exec(window.brickfront.console("page"));
    return m && Number(m[1]) >= t;
  }, target, { timeout, polling: 20 });
}

// Lets the game play at least `ms` of real time and `frames` frames, however fast the machine draws.
export async function play(page, ms, frames = 5) {
  await page.waitForTimeout(ms);
  await waitFrames(page, frames);
}

// Fingers on the screen in CSS pixels. Each call sends the whole set of fingers now down, as
// browsers report them.
export class Fingers {
  constructor(cdp) {
    this.cdp = cdp;
    this.down = new Map();
  }

  static async on(page) {
    return new Fingers(await page.context().newCDPSession(page));
  }

  points() {
    return [...this.down].map(([id, p]) => ({ x: p.x, y: p.y, id, radiusX: 4, radiusY: 4, force: 1 }));
  }

  async start(id, x, y) {
    this.down.set(id, { x, y });
    await this.cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: this.points() });
  }

  async move(id, x, y) {
    this.down.set(id, { x, y });
    await this.cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: this.points() });
  }

  // Moves in steps, one frame apart or so, as a finger slides.
  async slide(id, x, y, steps = 8, page = null) {
    const from = this.down.get(id);
    for (let i = 1; i <= steps; ++i) {
      await this.move(id, from.x + ((x - from.x) * i) / steps, from.y + ((y - from.y) * i) / steps);
      if (page) await page.waitForTimeout(16);
    }
  }

  // Chromium lifts the fingers a touch end names (and every finger when it names none).
  async end(id) {
    const p = this.down.get(id);
    this.down.delete(id);
    await this.cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [{ x: p.x, y: p.y, id }] });
  }
}

// Pixels of the capture within `tolerance` of an RGB colour.
export function countColour({ pixels }, [r, g, b], tolerance = 10) {
  let n = 0;
  for (let i = 0; i < pixels.length; i += 4) {
    if (Math.abs(pixels[i] - r) <= tolerance && Math.abs(pixels[i + 1] - g) <= tolerance &&
        Math.abs(pixels[i + 2] - b) <= tolerance) {
      ++n;
    }
  }
  return n;
}

// The next frame's pixels, through the page's hook (a WebGL canvas keeps nothing once shown).
export async function capture(page) {
  const c = await page.evaluate(async () => {
    const { width, height, pixels } = await window.brickfront.capture();
    // Sent as text: a few megabytes pass through the protocol faster that way than as an array.
    let s = "";
    for (let i = 0; i < pixels.length; i += 0x8000) s += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    return { width, height, data: btoa(s) };
  });
  return { width: c.width, height: c.height, pixels: Buffer.from(c.data, "base64") };
}
