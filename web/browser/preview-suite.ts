// The compositor's fixture page in chromium, served by vite from the page's
// sources, for a test file: opened before its tests, closed after them.
import { resolve } from "node:path";
import type { Browser, Page } from "playwright-core";
import { createServer, type ViteDevServer } from "vite";
import { afterAll, beforeAll } from "vitest";
import { launch, viteCache } from "./backend";

export const web = resolve(import.meta.dirname, "..");

// The fixture page a test file shares, set before its tests run.
export let page: Page;

// ready runs before the page loads, e.g. to answer its requests.
export function startPreviewSuite(ready?: (page: Page) => Promise<void>): void {
  let server: ViteDevServer;
  let browser: Browser;
  beforeAll(async () => {
    server = await createServer({ root: web, cacheDir: viteCache(), configFile: false, logLevel: "silent", server: { host: "127.0.0.1", port: 0 } });
    await server.listen();
    browser = await launch();
    page = await browser.newPage();
    page.on("pageerror", (e) => console.error(e));
    await ready?.(page);
    await page.goto(`${server.resolvedUrls!.local[0]}browser/preview-page.html`);
    await page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
    const webgl2 = await page.evaluate(() => Boolean(document.createElement("canvas").getContext("webgl2")));
    if (!webgl2) throw new Error("chromium gave no WebGL2 context");
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
}
