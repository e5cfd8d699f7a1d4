// The updates button in chromium against the real backend, whose update
// state is driven as the shell drives it: reports to /api/update/report and
// the actions taken from the long poll at /api/update/next.
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { join } from "node:path";
import { backend, browser, screens, startSuite, until } from "./backend";

startSuite();

const report = (state: Record<string, unknown>) => backend.api("POST", "/api/update/report", state);

// A project page; `shell` gives it the bridge the desktop shell injects.
async function projectPage(id: string, shell = false): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1400, height: 860 } });
  if (shell) {
    await context.addInitScript(() => {
      Object.defineProperty(window, "__tulvoShell", { value: { invoke: () => Promise.resolve(undefined), metadata: { currentWindow: { label: "w-1" } } } });
    });
  }
  const page = await context.newPage();
  await page.goto(`${backend.url}/?token=${backend.token}`);
  await page.goto(`${backend.url}/p/${id}/`);
  await page.getByRole("navigation", { name: "Pages" }).waitFor();
  return page;
}

const updatesButton = (page: Page) => page.getByRole("banner").getByRole("button", { name: "Updates" });
const popup = (page: Page) => page.getByRole("dialog", { name: "Updates" });

describe("the updates button in chromium", () => {
  test("a build that doesn't update itself: no button in a browser tab; in the shell the menu's event opens the pop-up", async () => {
    const id = (await backend.api("POST", "/api/projects", { name: "Harbour cut" })).id;
    expect((await backend.api("GET", "/api/update")).state).toBe("off");
    const tab = await projectPage(id);
    await tab.getByRole("button", { name: "Help" }).waitFor();
    expect(await updatesButton(tab).count()).toBe(0);
    await tab.context().close();

    const app = await projectPage(id, true);
    await updatesButton(app).waitFor();
    await app.evaluate(() => window.dispatchEvent(new Event("tulvo-check-update")));
    await popup(app).getByText("This build doesn’t update itself").waitFor();
    await app.context().close();
  });

  test("the page's check reaches the shell, and up to date shows once a newer check is reported", async () => {
    const id = (await backend.api("POST", "/api/projects", { name: "Promo" })).id;
    await report({ state: "idle", current: "0.1.130", checked: "2026-12-30T10:00:00Z" });
    const page = await projectPage(id);
    await updatesButton(page).click();
    await popup(page).getByText("Checking for updates…").waitFor();
    expect(await popup(page).getByText("This is tulvolabs 0.1.130.").count()).toBe(1);
    // The shell's long poll takes the check the page asked for.
    expect(await backend.api("GET", "/api/update/next")).toEqual({ action: "check" });
    await report({ state: "checking", current: "0.1.130" });
    await report({ state: "idle", current: "0.1.130", checked: "2026-12-30T10:05:00Z" });
    await popup(page).getByText("You’re up to date").waitFor();

    await report({ state: "downloading", current: "0.1.130", version: "0.1.131", progress: 0.375, notes: "- Faster export\n* Captions in Hindi\n\n" });
    await popup(page).getByText("Downloading tulvolabs 0.1.131").waitFor();
    expect(await popup(page).getByText("38%").count()).toBe(1);
    expect(await popup(page).getByRole("progressbar").getAttribute("aria-valuenow")).toBe("38");
    expect(await popup(page).getByRole("region", { name: "What’s new" }).getByRole("listitem").allTextContents()).toEqual(["Faster export", "Captions in Hindi"]);

    await report({ state: "ready", current: "0.1.130", version: "0.1.131", notes: "- Faster export" });
    await popup(page).getByText("tulvolabs 0.1.131 is ready").waitFor();
    expect(await popup(page).getByRole("button", { name: "Restart now" }).count()).toBe(1);
    await page.keyboard.press("Escape");
    await popup(page).waitFor({ state: "hidden" });
    await page.getByTestId("update-dot").waitFor();
    // Once its opening scale has run: 320 px wide, below the button and kept 4 px from the window's edge.
    await updatesButton(page).click();
    const box = await until(() => popup(page).boundingBox(), (b) => b?.width === 320, "the pop-up at its full width", 5000);
    const under = (await updatesButton(page).boundingBox())!;
    expect(Math.abs(box!.y - (under.y + under.height + 4))).toBeLessThanOrEqual(1);
    await page.screenshot({ path: join(screens, "updates-ready.png") });
    expect(box!.x + box!.width).toBeLessThanOrEqual(1400 - 4);
    await page.context().close();
  });
});
