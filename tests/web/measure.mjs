// The web build's figures, measured on this machine in one run: the download after gzip, the time
// from navigation to the first frame (the first page of a freshly started browser, and pages after
// it), and the frame times of the running level over 600 frames in headless Chromium beside the
// native window (brickfront --frames 600 under xvfb-run, at the same pixel size) as ratios.
//
//   node tests/web/measure.mjs [--native build/release/brickfront] [--frames 600] [--out FILE]
//
// scripts/measure-web builds both and runs this. It prints a table and writes the figures as JSON.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

import { PAGE_DIR, PHONE, artifact, gameConsole, launchBrowser, openGame, servePage } from "./harness.mjs";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const FRAMES = Number(option("--frames", 600));
const NATIVE = option("--native", "");
const OUT = option("--out", artifact("measure.json"));
const WARM_PAGES = 3;

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor((v.length - 1) / 2)];

// "600 frames: game median 1.2 ms, p95 1.9 ms; work median 2.10 ms, p95 3.40 ms; interval median 16.70 ms, p95 17.90 ms (599)"
function parseTimes(line) {
  const m = new RegExp("(\\d+) frames: game median ([\\d.]+) ms, p95 ([\\d.]+) ms; work median ([\\d.]+) ms, p95 ([\\d.]+) ms; " +
    "interval median ([\\d.]+) ms, p95 ([\\d.]+) ms \\((\\d+)\\)").exec(line);
  if (!m) throw new Error(`no frame times in '${line}'`);
  const [frames, gameMedian, gameP95, workMedian, workP95, intervalMedian, intervalP95, intervals] = m.slice(1).map(Number);
  return { frames, gameMedian, gameP95, workMedian, workP95, intervalMedian, intervalP95, intervals };
}

function sizes() {
  const out = {};
  for (const f of ["game.js", "game.wasm", "game.data", "index.html"]) {
    const data = readFileSync(join(PAGE_DIR, f));
    out[f] = { bytes: data.length, gzip: gzipSync(data, { level: 9 }).length };
  }
  out.wasmPlusDataGzip = out["game.wasm"].gzip + out["game.data"].gzip;
  return out;
}

async function browserFigures(base) {
  const browser = await launchBrowser();
  try {
    const firstFrame = [];
    for (let i = 0; i <= WARM_PAGES; ++i) {
      const context = await browser.newContext(PHONE);
      const page = await context.newPage();
      await openGame(page, `${base}?fresh&save=measure${i}`);
      firstFrame.push(await page.evaluate(() => window.brickfront.firstFrameMs()));
      if (i < WARM_PAGES) {
        await context.close();
        continue;
      }
      // The last page plays on: its frames from the start, as the native run counts them.
      await page.waitForFunction((n) => {
        const m = /, (\d+) frames, /.exec(window.brickfront.console("page"));
        return m && Number(m[1]) >= n;
      }, FRAMES, { timeout: 600000, polling: 200 });
      const times = parseTimes(await gameConsole(page, "frame times"));
      const canvas = await gameConsole(page, "page");
      await context.close();
      return { firstFrameColdMs: firstFrame[0], firstFrameWarmMs: median(firstFrame.slice(1)), firstFrameAllMs: firstFrame, times, canvas };
    }
  } finally {
    await browser.close();
  }
}

function nativeFigures(program, width, height) {
  const save = mkdtempSync(join(tmpdir(), "brickfront-measure-"));
  try {
    const out = execFileSync("xvfb-run", ["-a", "-s", `-screen 0 ${width + 64}x${height + 64}x24`, program, "--fresh", "--save", save,
      "--frames", String(FRAMES), "--size", `${width}x${height}`], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    return parseTimes(out.split("\n").find((l) => l.includes(" frames: work median")) || out);
  } finally {
    rmSync(save, { recursive: true, force: true });
  }
}

const { server, url } = await servePage();
const figures = { sizes: sizes() };
try {
  figures.web = await browserFigures(url);
} finally {
  server.close();
}
const [, w, h] = /canvas (\d+)x(\d+) pixels/.exec(figures.web.canvas);
if (NATIVE) figures.native = nativeFigures(NATIVE, Number(w), Number(h));
if (figures.native) {
  const r = (a, b) => Number((a / b).toFixed(2));
  figures.ratio = {
    gameMedian: r(figures.web.times.gameMedian, figures.native.gameMedian),
    gameP95: r(figures.web.times.gameP95, figures.native.gameP95),
    workMedian: r(figures.web.times.workMedian, figures.native.workMedian),
    workP95: r(figures.web.times.workP95, figures.native.workP95),
    intervalMedian: r(figures.web.times.intervalMedian, figures.native.intervalMedian),
    intervalP95: r(figures.web.times.intervalP95, figures.native.intervalP95),
  };
}
writeFileSync(OUT, JSON.stringify(figures, null, 2) + "\n");

const s = figures.sizes;
console.log(`download after gzip: game.wasm ${s["game.wasm"].gzip} + game.data ${s["game.data"].gzip} = ${s.wasmPlusDataGzip} bytes (game.js ${s["game.js"].gzip})`);
console.log(`first frame after navigation: ${figures.web.firstFrameColdMs.toFixed(0)} ms (first page of a fresh browser), ` +
  `${figures.web.firstFrameWarmMs.toFixed(0)} ms (median of the ${WARM_PAGES} pages after it)`);
const pair = (label, median, p95) => `${label} ${median.toFixed(2).padStart(7)} / ${p95.toFixed(2).padStart(7)} ms`;
const row = (name, t) => console.log(`  ${name.padEnd(8)}${pair("game", t.gameMedian, t.gameP95)}   ${pair("work", t.workMedian, t.workP95)}` +
  `   ${pair("interval", t.intervalMedian, t.intervalP95)}`);
console.log(`frame times over ${FRAMES} frames at ${w}x${h} pixels (median / 95th percentile):`);
row("web", figures.web.times);
if (figures.native) {
  row("native", figures.native);
  const q = figures.ratio;
  console.log(`  web/native game ${q.gameMedian}x / ${q.gameP95}x, work ${q.workMedian}x / ${q.workP95}x, ` +
    `interval ${q.intervalMedian}x / ${q.intervalP95}x`);
}
console.log(`figures written to ${OUT}`);
