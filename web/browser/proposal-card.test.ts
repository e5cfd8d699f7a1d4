// The proposal cards in chromium on a bare page that Vite serves: an open
// proposal whose run ended unfinished, a stale one and a kept one, in both
// themes.
import { join, resolve } from "node:path";
import type { Browser } from "playwright-core";
import { createServer, type ViteDevServer } from "vite";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { launch, screens, viteCache } from "./backend";

const web = resolve(import.meta.dirname, "..");
let server: ViteDevServer;
let browser: Browser;

beforeAll(async () => {
  server = await createServer({ root: web, cacheDir: viteCache(), logLevel: "silent", server: { host: "127.0.0.1", port: 0 } });
  await server.listen();
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

describe("the proposal cards", () => {
  test.each(["dark", "light"])("in the %s theme", async (theme) => {
    const page = await browser.newPage({ viewport: { width: 420, height: 760 } });
    page.on("pageerror", (e) => console.error(e));
    await page.goto(`${server.resolvedUrls!.local[0]}browser/proposal-card-page.html?theme=${theme}`);
    await page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
    const cards = page.getByRole("article", { name: "Proposal" });
    await expect.poll(() => cards.count()).toBe(2);
    const open = (await cards.nth(0).textContent()) ?? "";
    expect(open).toContain("Proposal · Claude Code · left unfinished");
    expect(open).toContain("touches skyline, street · 1 marker added · \u221200:00:00:10");
    expect(open).toContain("You · Fade the skyline out");
    expect(open).toContain("The first shot holds too long");
    expect(open).not.toContain("Tighten the open.");
    expect(open).toContain("A 3 frame flash on V1 at 01:00:03:15");
    expect(await cards.nth(0).getByRole("button").allTextContents()).toEqual(["Show proposal", "Discard", "Keep"]);
    const stale = (await cards.nth(1).textContent()) ?? "";
    expect(stale).toContain("4 edits no longer fit");
    expect(stale).toContain("and 1 more");
    expect(await cards.nth(1).getByRole("button").allTextContents()).toEqual(["Discard", "Ask Claude Code to redo", "Keep the rest"]);
    await expect.poll(() => page.getByText("Kept · Claude Code · Colour match").count()).toBe(1);
    expect(await page.getByRole("button", { name: "Go back to before this" }).count()).toBe(1);
    await page.screenshot({ path: join(screens, `proposal-card-${theme}.png`) });
    await page.close();
  });
});
