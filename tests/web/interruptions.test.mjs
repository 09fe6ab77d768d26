// What a phone does to a game mid-play, in the web build: the storage fills up, the tab is hidden
// in the middle of a wave and shown again, the page is reloaded while a brick is in the air. Each
// time nothing is lost beyond the brick in flight, and the game says in one line what it cannot keep.
//
// Run by scripts/test after scripts/build-web, with page.test.mjs (the same settings apply).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { PHONE, framesDrawn, gameConsole, launchBrowser, openGame, play, positionOf, servePage, waitFrames } from "./harness.mjs";

let browser;
let server;
let base;

before(async () => {
  ({ server, url: base } = await servePage());
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A phone with its own storage, the game on a fresh save of that name, the privacy notice accepted.
async function phone(t, save, init = null) {
  const context = await browser.newContext(PHONE);
  t.after(() => context.close());
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  await openGame(page, `${base}?fresh&save=${save}`);
  await gameConsole(page, "kv set-int PRIVACY_POLICY 1");
  return { context, page };
}

// The save's entries as the browser holds them.
const stored = (page, save) =>
  page.evaluate((prefix) => {
    const out = {};
    for (const k of Object.keys(localStorage).sort()) if (k.startsWith(prefix)) out[k.slice(prefix.length)] = localStorage.getItem(k);
    return out;
  }, `${save}/`);

// The game's own view of the save, "KEY=VALUE" a line, as entries of the browser's form.
async function dumped(page) {
  const out = {};
  for (const line of (await gameConsole(page, "kv dump")).split("\n")) {
    const eq = line.indexOf("=");
    if (eq > 0) out[line.slice(0, eq)] = line.slice(eq + 1);
  }
  return out;
}

const reopened = (page) => page.waitForFunction(() => window.brickfront && window.brickfront.firstFrameMs() > 0);

describe("interruptions", () => {
  test("a storage that fills up mid-game keeps what it held, says so in one line, and the game goes on", async (t) => {
    const { page } = await phone(t, "filling", () => {
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        if (window.bfStorageFull && String(key).startsWith("filling/")) throw new DOMException("no room", "QuotaExceededError");
        return setItem.call(this, key, value);
      };
    });
    await gameConsole(page, "kv set-int Coin 40");
    await waitFrames(page, 2);
    assert.equal((await stored(page, "filling")).Coin, "i:40");
    assert.equal(await page.locator("#notice").isVisible(), false, "nothing to say yet");

    await page.evaluate(() => {
      window.bfStorageFull = true;
    });
    const held = await stored(page, "filling");
    await gameConsole(page, "kv set-int Coin 55");
    await gameConsole(page, "kv set-string Note after the storage filled");
    await play(page, 300, 3);
    const notice = page.locator("#notice");
    assert.equal(await notice.isVisible(), true);
    assert.match(await notice.textContent(), /^Saving stopped: the browser's storage for this page is full/);
    assert.equal((await notice.textContent()).includes("\n"), false, "one line");
    const frames = await framesDrawn(page);
    await waitFrames(page, 3);
    assert.ok((await framesDrawn(page)) > frames, "frames go on");
    assert.equal(await gameConsole(page, "kv get-int Coin"), "55", "the game plays on with what it has");
    assert.deepEqual(await stored(page, "filling"), held, "what the storage held is neither changed nor removed");

    // Room again after a reload (the page's code forgets the refusal): the game opens with what was kept.
    await page.goto(`${base}?save=filling`);
    await reopened(page);
    assert.equal(await gameConsole(page, "kv get-int Coin"), "40");
    assert.equal(await gameConsole(page, "kv get-string Note"), "");
    assert.match(await gameConsole(page, "kv dump"), /LevelNo=1/);
    assert.equal(await page.locator("#notice").isVisible(), false);
  });

  test("a tab hidden mid-wave keeps its save whole and the wave goes on where it stood when shown", async (t) => {
    const { page } = await phone(t, "wave");
    // A wave on at once: six soldiers a side, marching at each other.
    await gameConsole(page, "scene 1");
    await waitFrames(page, 3);
    assert.match(await gameConsole(page, "army stage 6 mixed"), /^staged 6 player and 6 enemy soldiers/);
    await play(page, 500, 5);
    assert.match(await gameConsole(page, "state"), / fight on$/, "the wave is on");

    // Hidden straight after a write the frame has not saved yet, as a phone hides a tab it may close.
    const hidden = await page.evaluate(() => {
      const c = window.brickfront.console;
      c("kv set-int Probe 3");
      Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
      document.dispatchEvent(new Event("visibilitychange"));
      return { time: c("time"), state: c("state"), losses: c("losses"), player: c("army player"), enemy: c("army enemy") };
    });
    assert.match(await gameConsole(page, "page"), /paused$/);
    const game = await dumped(page);
    const browserSide = await stored(page, "wave");
    assert.equal(browserSide.Probe, "i:3", "the write before the hide is in the storage, not waiting for a frame");
    for (const [key, value] of Object.entries(game)) {
      assert.ok(key in browserSide, `${key} is in the storage`);
      const entry = browserSide[key];
      if (entry.startsWith("f:")) assert.ok(Math.abs(Number(entry.slice(2)) - Number(value)) < 1e-4, `${key} as the game has it`);
      else assert.equal(entry.slice(2), value, `${key} as the game has it`);
    }

    await page.waitForTimeout(600);
    for (const [what, line] of [["time", "time"], ["state", "state"], ["losses", "losses"], ["player", "army player"], ["enemy", "army enemy"]]) {
      assert.equal(await gameConsole(page, line), hidden[what], `${what} stands still while hidden`);
    }

    await page.evaluate(() => {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => false });
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "visible" });
      document.dispatchEvent(new Event("visibilitychange"));
    });
    await play(page, 500, 5);
    assert.match(await gameConsole(page, "page"), /running$/);
    assert.notEqual(await gameConsole(page, "time"), hidden.time, "game time runs again");
    const seconds = (line) => Number(line.split(" ")[0]);
    assert.ok(seconds(await gameConsole(page, "time")) - seconds(hidden.time) < 2, "and the time away is not counted");
    assert.match(await gameConsole(page, "state"), /^level 1 /, "the same level");
    assert.equal(await gameConsole(page, "kv get-int Probe"), "3");
  });

  test("a reload while bricks fly to the town hall loses none of them", async (t) => {
    const { page } = await phone(t, "brick");
    await gameConsole(page, "kv set-int Rock 15");
    await waitFrames(page, 2);
    // The same save without ?fresh, so a reload keeps it; the player's stack is read at the start.
    await page.goto(`${base}?save=brick`);
    await reopened(page);
    assert.equal(await gameConsole(page, "kv get-int Rock"), "15");
    assert.equal(await gameConsole(page, "kv get-int PlayerTownHall"), "0");

    // Straight on to the town hall's pad (the slot's trigger, 4 m in front of it) at 4.79 m/s, where
    // the bricks fly in one by one.
    const start = await positionOf(page, "/Level/Player");
    const slot = await positionOf(page, "/Level/Base/PlayerTownHall");
    const way = slot.z - 4 - start.z;
    for (const line of [`stick 0 ${Math.sign(way)}`, `step ${(Math.abs(way) / 4.79).toFixed(3)}`, "release"]) await gameConsole(page, line);
    // Reload in the middle of the pouring, bricks in the air: the slot's saved count takes each brick
    // as it leaves the stack, so the two always add up to the fifteen.
    try {
      await page.waitForFunction(
        () => {
          // Polled again while the page goes, or on the reloaded page: reload once only.
          if (sessionStorage.getItem("atReload")) return true;
          const c = window.brickfront.console;
          const rock = Number(c("kv get-int Rock"));
          const hall = Number(c("kv get-int PlayerTownHall"));
          if (hall < 1) return false;
          sessionStorage.setItem("atReload", JSON.stringify({ rock, hall }));
          window.bfBeforeReload = true;
          location.reload();
          return true;
        },
        null,
        { polling: 10, timeout: 20000 },
      );
    } catch (e) {
      // The reload may take the page away before the answer comes back.
      if (!/context was destroyed|navigation/i.test(String(e))) throw e;
    }
    await page.waitForFunction(() => !window.bfBeforeReload && window.brickfront && window.brickfront.firstFrameMs() > 0, null, {
      timeout: 30000,
    });
    const at = JSON.parse(await page.evaluate(() => sessionStorage.getItem("atReload")));
    const rock = Number(await gameConsole(page, "kv get-int Rock"));
    const hall = Number(await gameConsole(page, "kv get-int PlayerTownHall"));
    t.diagnostic(`at the reload: ${at.rock} in the stack, ${at.hall} in the slot; after: ${rock} and ${hall}`);
    assert.equal(at.rock + at.hall, 15, "the save counted the bricks in the air as the slot's");
    assert.equal(rock + hall, 15, `no brick lost and none made up: ${rock} + ${hall} of 15`);
    assert.ok(rock <= at.rock && hall >= at.hall, "nothing the save had at the reload went back");
  });
});
