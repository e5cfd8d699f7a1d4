// Filtering 5,000 sources in chromium as the Media Pool does, typing a
// two-word query a key at a time: ms a keystroke against one `includes`
// pass over the same joined texts, in the same page. Goal: at most 2×.
import { test } from "vitest";
import { page, startPreviewSuite } from "../../web/browser/preview-suite";
import { median } from "./page_measure";

startPreviewSuite();

test("5,000 sources filtered a keystroke at a time against one includes pass", async () => {
  // The pool's own module, as vite serves it to the page.
  await page.addScriptTag({ type: "module", content: "import * as pool from '/src/media/pool-clips.ts'; window.pool = pool;" });
  await page.waitForFunction(() => "pool" in window);
  const ms = await page.evaluate(() => {
    type Pool = typeof import("../../web/src/media/pool-clips");
    const { poolClips, poolSearchText } = (window as unknown as { pool: Pool }).pool;
    const words = ["harbour", "beach", "sunset", "crowd", "market", "interview", "drone", "river", "night", "street"];
    const said = ["we came down to the water", "the light was going", "nobody expected the crowd", "look at that sky"];
    const sources = Array.from({ length: 5000 }, (_, i) => ({
      id: `s${i}`,
      name: `${words[i % 10]} ${words[(i * 7) % 10]} take ${i}`,
      frames: 250, fps: 25,
      index: { caption: `${words[(i * 3) % 10]} at ${words[(i * 5) % 10]}, wide` },
      lines: Array.from({ length: 12 }, (_, k) => ({ at: k * 20, len: 20, text: `${said[(i + k) % 4]} ${words[(i + k) % 10]}` })),
      media: [{ key: "plate", kind: "plate", label: "Plate", v: 1, url: "" }],
    }));
    const project = { sources };
    const query = "  Beach  Sunset ";
    const keys = Array.from({ length: query.length }, (_, i) => query.slice(0, i + 1));
    // The pool keeps each source's text from its first search; so does the floor.
    poolClips(project, "all", "warm");
    const texts = sources.map((x) => poolSearchText(x as never));
    // Whole rounds are timed, since the page's clock is coarse.
    const pool: number[] = [];
    const floor: number[] = [];
    let kept = 0;
    for (let round = 0; round < 40; round++) {
      let t0 = performance.now();
      for (const key of keys) kept += poolClips(project, "all", key).length;
      pool.push((performance.now() - t0) / keys.length);
      t0 = performance.now();
      for (const key of keys) {
        const q = key.trim().toLowerCase();
        kept += texts.filter((text) => text.includes(q)).length;
      }
      floor.push((performance.now() - t0) / keys.length);
    }
    return { pool, floor, kept };
  });
  const p = median(ms.pool);
  const f = median(ms.floor);
  console.log(
    `pool filter ${p.toFixed(3)} ms a keystroke against one includes pass ${f.toFixed(3)} ms: ratio ${(p / f).toFixed(2)} (goal ≤ 2)`,
  );
});
