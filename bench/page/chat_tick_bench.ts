// The chat's clock tick in chromium: a transcript of 200 finished turns and
// one running against the running turn alone, in turns. Prints the medians
// of each side's means and their ratio (the goal is at most 1.2, finished
// turns being memoised).
import { resolve } from "node:path";
import { createServer } from "vite";
import { test } from "vitest";
import { launch } from "../../web/browser/backend";
import { median, rounds } from "./page_measure";

const web = resolve(import.meta.dirname, "../../web");

test("a clock tick with 200 finished turns costs about what the running turn alone does", async () => {
  const server = await createServer({ root: web, configFile: false, logLevel: "silent", server: { host: "127.0.0.1", port: 0 }, define: { "process.env.NODE_ENV": '"production"' } });
  await server.listen();
  const browser = await launch();
  try {
    const page = await browser.newPage();
    page.on("pageerror", (e) => console.error(e));
    await page.goto(`${server.resolvedUrls!.local[0]}browser/chat-tick-page.html`);
    await page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
    const measure = (n: number) => page.evaluate((k) => (window as unknown as { measure: (n: number, t: number) => number }).measure(k, 400), n);
    // The two in turns, the first of each round alternating; the median round of each.
    const manyMeans: number[] = [];
    const aloneMeans: number[] = [];
    for (let round = 0; round < rounds; round++) {
      if (round % 2 === 0) manyMeans.push(await measure(200));
      aloneMeans.push(await measure(0));
      if (round % 2 === 1) manyMeans.push(await measure(200));
    }
    const many = median(manyMeans);
    const alone = median(aloneMeans);
    console.log(`tick: 200 turns ${many.toFixed(3)} ms, the running turn alone ${alone.toFixed(3)} ms, ratio ${(many / alone).toFixed(2)} (goal ≤ 1.2)`);
  } finally {
    await browser.close();
    await server.close();
  }
});
