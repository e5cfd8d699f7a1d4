// Every embedded starter's page in chromium with its libraries and fonts
// from the build: it loads without errors and names only files the set
// holds, draws something, moves, and draws a frame the same whether it is
// reached in order or on its own.
import { readdirSync } from "node:fs";
import { expect, test } from "vitest";
import { launch } from "./backend";
// @ts-expect-error: a plain module shared with the poster script
import { openStarter, starters } from "../../scripts/motion_pages.mjs";

test("each starter draws, animates and is a function of time alone", async () => {
  const browser = await launch();
  try {
    const blank = await browser.newPage({ viewport: { width: 960, height: 540 } });
    const empty = await blank.screenshot();
    for (const name of readdirSync(starters).sort()) {
      const starter = await openStarter(browser, name);
      const length = starter.meta.duration;
      const first = await starter.shot(0);
      // Frame 50 at 30 frames a second, or the middle of a shorter starter.
      const moved = await starter.shot(Math.min(50 / 30, length / 2));
      expect(starter.failures, name).toEqual([]);
      expect(moved.equals(empty), `${name} draws something`).toBe(false);
      expect(moved.equals(first), `${name} moves`).toBe(false);
      for (const at of [0.25, 0.5, 0.75].map((part) => part * length)) {
        const inOrder = await starter.shot(at);
        await starter.shot(length * 0.95);
        await starter.shot(length * 0.05);
        expect((await starter.shot(at)).equals(inOrder), `${name} at ${at}s after a jump`).toBe(true);
      }
      await starter.page.close();
    }
  } finally {
    await browser.close();
  }
}, 180_000);
