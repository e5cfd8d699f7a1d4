// The shell's own copy of the page, served here from the build under the
// shell's host name, with a stand-in for the shell's bridge: it shows the
// start-up page, never the editor, and follows what the supervisor says.
import { mkdirSync, readFileSync } from "node:fs";
import { extname, join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { dist, launch, screens } from "./backend";
const types: Record<string, string> = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
  mkdirSync(screens, { recursive: true });
});
afterAll(async () => {
  await browser?.close();
});

// The shell's copy at its own origin; the bridge answers service_state with
// whatever the test last put in window.__state, and records each command.
async function shellCopy(theme: string): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 760 } });
  await context.route("http://tulvo.localhost/**", (route) => {
    const path = new URL(route.request().url()).pathname;
    const file = join(dist, path === "/" ? "index.html" : path);
    route.fulfill({ body: readFileSync(file), contentType: types[extname(file)] ?? "application/octet-stream" });
  });
  await context.addInitScript((t) => {
    localStorage.setItem("tulvo-editor:theme", JSON.stringify({ theme: t }));
    const w = window as unknown as Record<string, unknown>;
    w.__commands = [];
    w.__state = { state: "starting", projects: 0 };
    w.__tulvoShell = {
      invoke: async (command: string) => {
        (w.__commands as string[]).push(command);
        return command === "service_state" ? w.__state : command === "system_languages" ? ["en-US"] : undefined;
      },
    };
  }, theme);
  const page = await context.newPage();
  await page.goto("http://tulvo.localhost/");
  return page;
}

describe("the start-up page in chromium", () => {
  test("shows the supervisor's state, offers a restart when it failed, and never sets the shell's theme", async () => {
    const page = await shellCopy("dark");
    const status = page.getByRole("status");
    await status.getByText("Opening tulvolabs…").waitFor();
    expect(await page.getByRole("navigation", { name: "Pages" }).count()).toBe(0);
    await page.evaluate(() => ((window as unknown as Record<string, unknown>).__state = { state: "failed", projects: 2 }));
    await status.getByText("tulvolabs couldn’t start").waitFor();
    await page.getByRole("button", { name: "Try again" }).click();
    await status.getByText("Opening your last projects…").waitFor();
    const commands = await page.evaluate(() => (window as unknown as Record<string, string[]>).__commands);
    expect(commands).toContain("service_restart");
    expect(commands).not.toContain("set_theme");
    await page.context().close();
  });

  for (const theme of ["dark", "light"]) {
    test(`screenshot of a slow start in the ${theme} theme`, async () => {
      const page = await shellCopy(theme);
      await page.evaluate(() => ((window as unknown as Record<string, unknown>).__state = { state: "slow", projects: 1 }));
      await page.getByRole("button", { name: "Open log folder" }).waitFor();
      expect(await page.getByRole("button", { name: "Try again" }).count()).toBe(0);
      expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
      await page.waitForTimeout(600);
      await page.screenshot({ path: join(screens, `startup-${theme}.png`) });
      await page.context().close();
    });
  }
});
