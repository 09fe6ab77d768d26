// The web build in a phone-sized headless Chromium: it loads and draws the level with its HUD,
// fingers and the mouse steer the player as on the native window, saves outlive a reload and a
// full, missing or damaged storage is said on the page while the game goes on, a tap on a
// popup's button clicks it while another finger holds the stick, a hidden tab pauses, vibration
// and new tabs reach the browser, and a browser without WebGL2 gets a message.
//
// Run by scripts/test after scripts/build-web; on its own: node --test tests/web/ (BF_WEB_PAGE_DIR
// names another build, BF_CHROMIUM another browser, BF_WEB_ARTIFACTS where the pictures go).
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import {
  PHONE,
  Fingers,
  artifact,
  capture,
  countColour,
  framesDrawn,
  gameConsole,
  launchBrowser,
  openGame,
  play,
  positionOf,
  rectOf,
  servePage,
  waitFrames,
} from "./harness.mjs";

const PLAYER = "/Level/Player";
const HALL_POPUP = "/PopupUI/TownHallPopup";
// The HUD's counters: the brick icon and the coin.
const BRICK = [0xc8, 0x64, 0x3c];
const COIN = [0xff, 0xd3, 0x4d];

let browser;
let server;
let base;
const figures = {};

before(async () => {
  ({ server, url: base } = await servePage());
  browser = await launchBrowser();
});

after(async () => {
  writeFileSync(artifact("figures.json"), JSON.stringify(figures, null, 2) + "\n");
  await browser?.close();
  server?.close();
});

// A phone with its own storage, and the game on a fresh save of the given name. Unless `consent` is
// false the player accepts the privacy notice at once: it is stored before the ad network is ready
// (half a second in), so the notice never covers the level.
async function phone(t, save, { init = null, consent = true } = {}) {
  const context = await browser.newContext(PHONE);
  t.after(() => context.close());
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const log = await openGame(page, `${base}?fresh&save=${save}`);
  if (consent) await gameConsole(page, "kv set-int PRIVACY_POLICY 1");
  return { context, page, log };
}

const moved = (a, b) => Math.hypot(b.x - a.x, b.z - a.z);

describe("the page on a phone", () => {
  test("loads and draws the level with its HUD as the black cover clears", async (t) => {
    const { page } = await phone(t, "first");
    figures.firstFrameMs = await page.evaluate(() => window.brickfront.firstFrameMs());
    t.diagnostic(`first frame drawn ${figures.firstFrameMs.toFixed(0)} ms after navigation`);
    assert.equal(await page.isVisible("#fail"), false);
    assert.equal(await page.isVisible("#loading"), false, "the loading bar is gone once the game draws");
    // The level comes up behind the start-up's black cover, which clears within a second of game time.
    let cover = "";
    for (const start = Date.now(); Date.now() - start < 15000; await page.waitForTimeout(100)) {
      cover = await gameConsole(page, "get /FadeCanvas/Cover Image.color");
      if (cover.trim() === "0,0,0,0") break;
    }
    assert.equal(cover.trim(), "0,0,0,0", "the black cover cleared");

    const shot = await capture(page);
    assert.deepEqual([shot.width, shot.height], [780, 1688], "the canvas has the phone's pixels (390 x 844 at 2x)");
    const colours = new Set();
    for (let i = 0; i < shot.pixels.length; i += 4 * 97) {
      colours.add((shot.pixels[i] << 16) | (shot.pixels[i + 1] << 8) | shot.pixels[i + 2]);
    }
    assert.ok(colours.size > 50, `a drawn level, not a cleared screen (${colours.size} colours)`);
    assert.ok(countColour(shot, BRICK) > 500, "the brick counter's icon is drawn");
    assert.ok(countColour(shot, COIN) > 500, "the coin counter's icon is drawn");
    await page.screenshot({ path: artifact("first-frame.png") });
  });

  test("a loading bar fills while the data downloads", async (t) => {
    const context = await browser.newContext(PHONE);
    t.after(() => context.close());
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    // A slow connection, so the download takes a while to watch.
    await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 0, downloadThroughput: 100 * 1024, uploadThroughput: -1 });
    const navigation = page.goto(`${base}?fresh&save=bar`);
    const filled = [];
    for (const start = Date.now(); Date.now() - start < 20000; await page.waitForTimeout(25)) {
      const width = await page.evaluate(() => document.getElementById("bar-fill")?.style.width).catch(() => null);
      if (!width) continue;
      const part = parseFloat(width);
      if (filled.at(-1) !== part) filled.push(part);
      if (part >= 100) break;
    }
    await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await navigation;
    await page.waitForFunction(() => window.brickfront && window.brickfront.firstFrameMs() > 0);
    const between = filled.filter((p) => p > 0 && p < 100);
    assert.ok(between.length >= 3, `the bar showed the download going: ${filled.join(", ")}`);
    assert.deepEqual(filled, [...filled].sort((a, b) => a - b), "and never went back");
    assert.equal(filled.at(-1), 100);
    assert.equal(await page.isVisible("#loading"), false, "gone once the game draws");
  });

  test("a finger dragged on the ground walks the player, and a second finger does not take the stick", async (t) => {
    const { page } = await phone(t, "drag");
    const fingers = await Fingers.on(page);
    const start = await positionOf(page, PLAYER);

    // Up the screen is ahead, towards the bridge (+z).
    await fingers.start(1, 195, 620);
    await fingers.slide(1, 195, 540, 8, page);
    await play(page, 600);
    const ahead = await positionOf(page, PLAYER);
    assert.ok(ahead.z - start.z > 0.5, `the player walked ahead: ${JSON.stringify(start)} -> ${JSON.stringify(ahead)}`);
    await page.screenshot({ path: artifact("touch-session.png") });

    // A second finger lands on the ground and slides sideways: the first one still steers.
    await fingers.start(2, 320, 720);
    await fingers.slide(2, 380, 720, 8, page);
    await play(page, 600);
    const still = await positionOf(page, PLAYER);
    assert.ok(still.z - ahead.z > 0.5, "still walking ahead");
    assert.ok(Math.abs(still.x - ahead.x) < 0.25 * (still.z - ahead.z), `not turned by the second finger: x ${ahead.x} -> ${still.x}`);

    // The first finger lifts: the player stops, though the second is still down.
    await fingers.end(1);
    await play(page, 200, 2);
    const stopped = await positionOf(page, PLAYER);
    await play(page, 400);
    assert.ok(moved(stopped, await positionOf(page, PLAYER)) < 0.05, "the stick let go with its finger");
    await fingers.end(2);
  });

  test("the mouse steers too", async (t) => {
    const { page } = await phone(t, "mouse");
    const start = await positionOf(page, PLAYER);
    await page.mouse.move(195, 620);
    await page.mouse.down();
    await page.mouse.move(195, 540, { steps: 8 });
    await play(page, 600);
    await page.mouse.up();
    const end = await positionOf(page, PLAYER);
    assert.ok(end.z - start.z > 0.5, `the player walked ahead: ${JSON.stringify(start)} -> ${JSON.stringify(end)}`);
  });

  test("a tap on a popup's button clicks it, with a thumb still on the stick", async (t) => {
    const { page } = await phone(t, "tap");
    await gameConsole(page, "kv set-int PlayerTownHall 20");
    await gameConsole(page, "kv set-int Rock 600");
    await gameConsole(page, "scene 1");
    await waitFrames(page, 3);
    assert.match(await gameConsole(page, "ui"), /^no popup open/);

    // Up to the finished town hall's upgrade pad in front of it, where the level puts it, steering
    // a real finger towards it (the game steps by real time, so the walk is steered by where the
    // player is, not timed). Right on the screen is +x, up is +z.
    const fingers = await Fingers.on(page);
    const stick = { x: 195, y: 620 };
    await fingers.start(1, stick.x, stick.y);
    const opened = () => gameConsole(page, "ui").then((ui) => /^open \/PopupUI\/TownHallPopup /.test(ui));
    let open = false;
    const pad = await positionOf(page, "/Level/Base/PlayerTownHall/UpgradeZone");
    for (const corner of [{ x: pad.x, z: pad.z }]) {
      for (const start = Date.now(); !open && Date.now() - start < 15000; await page.waitForTimeout(30)) {
        const at = await positionOf(page, PLAYER);
        const dx = corner.x - at.x;
        const dz = corner.z - at.z;
        const left = Math.hypot(dx, dz);
        open = await opened();
        if (left < 0.4 || open) break;
        await fingers.move(1, stick.x + (60 * dx) / left, stick.y - (60 * dz) / left);
      }
    }
    // The thumb comes back to the middle and stays down: the player stands on the pad.
    await fingers.move(1, stick.x, stick.y);
    assert.ok(open || (await opened()), `the town hall's popup opened: ${await gameConsole(page, "ui")}`);
    const ui = await gameConsole(page, "ui");
    const button = `${HALL_POPUP}/LevelUpHolder/LevelUpButton`;
    assert.ok(ui.includes(`button ${button} "Upgrade 500"`), ui);
    assert.equal(await gameConsole(page, "kv get-int Rock"), "600", "the walk there spent no bricks");

    // The popup grows in: wait for its button to stop moving before aiming at it.
    let rect = await rectOf(page, button);
    for (let still = false; !still; ) {
      await waitFrames(page, 3);
      const next = await rectOf(page, button);
      still = JSON.stringify(next) === JSON.stringify(rect);
      rect = next;
    }
    assert.ok(rect.width > 40 && rect.height > 20, `a button a finger can hit: ${JSON.stringify(rect)}`);
    await page.screenshot({ path: artifact("popup.png") });

    const before = await positionOf(page, PLAYER);
    await fingers.start(2, rect.centre.x, rect.centre.y);
    await waitFrames(page, 2);
    await fingers.end(2);
    await waitFrames(page, 2);
    assert.equal(await gameConsole(page, "kv get-int PlayerTownHallLevel"), "1", "the tap bought the next level");
    assert.equal(await gameConsole(page, "kv get-int Rock"), "100", "for 500 bricks");
    assert.match(await gameConsole(page, "ui"), /"Upgrade Watch video"/, "the next level's 750 is out of reach");
    assert.ok(moved(before, await positionOf(page, PLAYER)) < 0.05, "the tap did not steer the player");
    await fingers.end(1);
  });

  test("a fresh save shows the privacy notice once the ad network is ready, and a finger on Accept closes it", async (t) => {
    const { page } = await phone(t, "consent", { consent: false });
    const notice = "/GDPRService/PrivacyPolicy/PrivacyCanvas";
    await page.waitForFunction((n) => window.brickfront.console(`active ${n}`).endsWith("active=1"), notice, { timeout: 10000 });
    await play(page, 900);  // the card has slid in
    // A screen-space canvas is the screen: the button's position is in canvas pixels from the bottom left.
    const at = await positionOf(page, `${notice}/Card/AcceptButton`);
    const fingers = await Fingers.on(page);
    await fingers.start(1, at.x / 2, (1688 - at.y) / 2);
    await fingers.end(1);
    await play(page, 100);
    assert.equal(await gameConsole(page, "kv get-int PRIVACY_POLICY"), "1");
    await play(page, 600);
    assert.equal(await gameConsole(page, `active ${notice}`), `${notice} active=0`);
  });

  test("the canvas follows a rotation of the phone", async (t) => {
    const { page } = await phone(t, "rotate");
    await page.setViewportSize({ width: 844, height: 390 });
    await waitFrames(page, 2);
    assert.match(await gameConsole(page, "page"), /^canvas 1688x780 pixels \(844x390 css\)/);
    await page.setViewportSize({ width: 390, height: 844 });
    await waitFrames(page, 2);
    assert.match(await gameConsole(page, "page"), /^canvas 780x1688 pixels \(390x844 css\)/);
    assert.equal(await gameConsole(page, "screen"), "screen 780 x 1688");
  });

  test("a denser screen than twice the pixels is drawn at twice", async (t) => {
    const context = await browser.newContext({ ...PHONE, deviceScaleFactor: 3 });
    t.after(() => context.close());
    const page = await context.newPage();
    await openGame(page, `${base}?fresh&save=dense`);
    assert.match(await gameConsole(page, "page"), /^canvas 780x1688 pixels \(390x844 css\)/);
  });
});

describe("saves", () => {
  test("keys written by the game and the console are there after a reload", async (t) => {
    const { page } = await phone(t, "reload");
    assert.equal(await gameConsole(page, "kv set-int WebCount 7"), "WebCount=7");
    await gameConsole(page, "kv set-float WebShare 0.1");
    await gameConsole(page, "kv set-string WebName 等级 one");
    const before = await gameConsole(page, "kv dump");
    assert.match(before, /LevelNo=1/, "the game saves its own keys");
    assert.equal(await page.evaluate(() => localStorage.getItem("reload/WebCount")), "i:7", "written at once");

    // The same save without ?fresh.
    await page.goto(`${base}?save=reload`);
    await page.waitForFunction(() => window.brickfront && window.brickfront.firstFrameMs() > 0);
    figures.reloadFirstFrameMs = await page.evaluate(() => window.brickfront.firstFrameMs());
    assert.equal(await gameConsole(page, "kv dump"), before);
    assert.equal(await gameConsole(page, "kv get-float WebShare"), "0.1");
    assert.equal(await gameConsole(page, "kv get-string WebName"), "等级 one");
  });

  // Each case: what the browser does to the storage, and the one line the page must show.
  const refusals = [
    {
      name: "a full storage",
      save: "full",
      init: () => {
        const setItem = Storage.prototype.setItem;
        Storage.prototype.setItem = function (key, value) {
          if (String(key).startsWith("full/")) throw new DOMException("no room", "QuotaExceededError");
          return setItem.call(this, key, value);
        };
      },
      notice: /^Saving stopped: the browser's storage for this page is full/,
    },
    {
      name: "no storage at all",
      save: "none",
      init: () => {
        Object.defineProperty(window, "localStorage", {
          get() {
            throw new DOMException("denied", "SecurityError");
          },
        });
      },
      notice: /^Saving is off: this browser keeps no data for the page/,
    },
  ];
  for (const c of refusals) {
    test(`${c.name} is said in one line on the page and the game goes on`, async (t) => {
      const { page } = await phone(t, c.save, { init: c.init });
      await gameConsole(page, "kv set-int Coins 12");
      const notice = page.locator("#notice");
      assert.equal(await notice.isVisible(), true);
      assert.match(await notice.textContent(), c.notice);
      const lines = await notice.evaluate((el) => {
        const style = getComputedStyle(el);
        const text = el.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
        return Math.round(text / parseFloat(style.lineHeight));
      });
      assert.equal(lines, 1, "one line");
      const frames = await framesDrawn(page);
      await waitFrames(page, 3);
      assert.ok((await framesDrawn(page)) > frames, "frames go on");
      assert.equal(await gameConsole(page, "kv get-int Coins"), "12", "progress is kept in memory");
    });
  }

  test("a damaged save is set aside whole and a fresh one started", async (t) => {
    const context = await browser.newContext(PHONE);
    t.after(() => context.close());
    await context.addInitScript(() => {
      if (sessionStorage.getItem("seeded")) return;
      sessionStorage.setItem("seeded", "1");
      localStorage.setItem("hurt/Coins", "i:5");
      localStorage.setItem("hurt/LevelNo", "half a level");
      localStorage.setItem("other/Coins", "i:9");
    });
    const page = await context.newPage();
    await openGame(page, `${base}?save=hurt`);
    assert.match(await page.locator("#notice").textContent(), /^The save "hurt" was damaged \(the entry "LevelNo" does not read back\)/);
    const stored = await page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)])));
    const aside = Object.keys(stored).filter((k) => k.startsWith("hurt.damaged-"));
    assert.deepEqual(aside.map((k) => k.replace(/^hurt\.damaged-[\d-]+\//, "")).sort(), ["Coins", "LevelNo"]);
    assert.deepEqual(aside.map((k) => stored[k]).sort(), ["half a level", "i:5"], "the copies hold the entries as they were");
    assert.equal(stored["other/Coins"], "i:9", "another save is left alone");
    assert.equal(await gameConsole(page, "kv get-int Coins"), "0", "the game started fresh");
    for (const k of Object.keys(stored).filter((k) => k.startsWith("hurt/"))) assert.match(stored[k], /^[ifs]:/, k);
  });
});

describe("the browser around the game", () => {
  test("a hidden tab pauses the game and showing it again resumes", async (t) => {
    const { page } = await phone(t, "hidden");
    const setHidden = (hidden) =>
      page.evaluate((h) => {
        Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
        Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
        document.dispatchEvent(new Event("visibilitychange"));
      }, hidden);
    await setHidden(true);
    const time = await gameConsole(page, "time");
    assert.match(await gameConsole(page, "page"), /paused$/);
    await page.waitForTimeout(400);
    assert.equal(await gameConsole(page, "time"), time, "no game time passes while hidden");
    await setHidden(false);
    await waitFrames(page, 3);
    assert.match(await gameConsole(page, "page"), /running$/);
    assert.notEqual(await gameConsole(page, "time"), time);
  });

  test("haptics pulse the vibration API", async (t) => {
    const { page } = await phone(t, "haptics", {
      init: () => {
        window.pulses = [];
        Object.defineProperty(Navigator.prototype, "vibrate", {
          configurable: true,
          value: (ms) => window.pulses.push(ms) > 0,
        });
      },
    });
    for (const kind of ["light", "medium", "heavy"]) assert.match(await gameConsole(page, `haptics ${kind}`), /^pulsed /);
    assert.deepEqual(await page.evaluate(() => window.pulses), [10, 20, 40]);
  });

  test("pages open in a new tab, only http, https and market addresses, and a blocked one at the next tap", async (t) => {
    const { page } = await phone(t, "pages", {
      init: () => {
        window.opened = [];
        // A browser that blocks a tab when told to, as phones do outside a tap.
        window.blockNext = false;
        window.open = (url) => {
          window.opened.push(url);
          const blocked = window.blockNext;
          window.blockNext = false;
          return blocked ? null : {};
        };
      },
    });
    for (const refused of ["javascript:alert(1)", "file:///etc/passwd", "intent://x", "https://a.example/{x}"]) {
      assert.match(await gameConsole(page, `open ${refused}`), /^error: open: refused /, refused);
    }
    assert.deepEqual(await page.evaluate(() => window.opened), []);
    assert.equal(await gameConsole(page, "open https://example.com/a"), "opened https://example.com/a");
    // Blocked: it waits for the next tap on the page.
    await page.evaluate(() => (window.blockNext = true));
    assert.equal(await gameConsole(page, "open market://details?id=brickfront"), "opened market://details?id=brickfront");
    await page.touchscreen.tap(195, 700);
    await page.touchscreen.tap(195, 700);
    assert.deepEqual(await page.evaluate(() => window.opened), [
      "https://example.com/a",
      "market://details?id=brickfront",
      "market://details?id=brickfront",
    ]);
  });

  test("without WebGL2 the page says why instead of staying blank", async (t) => {
    const context = await browser.newContext(PHONE);
    t.after(() => context.close());
    await context.addInitScript(() => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
        return type === "webgl2" ? null : getContext.call(this, type, ...rest);
      };
    });
    const page = await context.newPage();
    const requested = [];
    page.on("request", (r) => requested.push(new URL(r.url()).pathname));
    await page.goto(`${base}?fresh&save=nogl`);
    await page.waitForSelector("#fail", { state: "visible" });
    assert.match(await page.locator("#fail").textContent(), /no WebGL2/);
    assert.equal(await page.isVisible("#canvas"), false);
    assert.ok(!requested.includes("/game.wasm"), "nothing more is downloaded");
  });
});
