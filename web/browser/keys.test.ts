// The Keyboard shortcuts sheet and the key dispatch in chromium against the
// real backend: the shell's Help menu opens the sheet, it holds the page keys
// while open, and a button keeps Space only when Tab reached it.
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { backend, browser, screens, startSuite } from "./backend";

startSuite();

describe("the keys in chromium", () => {
  test("the sheet opens from the Help menu, covers the page keys, and Escape closes it", async () => {
    const made = await backend.api("POST", "/api/projects", { name: "Keys" });
    const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/p/${made.id}/`);
    const editTab = page.getByRole("button", { name: "Edit", exact: true });
    await editTab.click();
    await page.locator(".page-layer[data-page=edit]:not([hidden])").waitFor();

    await page.evaluate(() => (window as unknown as { __tulvoMenu: (id: string) => void }).__tulvoMenu("help.keys"));
    const sheet = page.getByRole("dialog", { name: "Keyboard shortcuts" });
    await sheet.waitFor();
    expect(await sheet.locator("h3").allTextContents()).toEqual([
      "Play", "Mark and edit", "Pages", "Trim", "Timeline", "Projects", "File", "Agent", "Multicam",
    ]);
    expect(await sheet.locator("dd", { hasText: "Split at the playhead" }).locator("xpath=preceding-sibling::dt[1]//kbd").count()).toBe(2);
    // No key cap runs out of its column.
    const spill = await sheet.locator("dt").evaluateAll((cells) => cells.filter((c) => c.scrollWidth > c.clientWidth + 1).length);
    expect(spill).toBe(0);
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(screens, "keys-sheet-1500.png") });

    await page.keyboard.press("Shift+Digit8");
    expect(await page.locator(".page-layer[data-page=edit]").isHidden()).toBe(false);
    await page.keyboard.press("Escape");
    await sheet.waitFor({ state: "detached" });
    await page.keyboard.press("Shift+Digit8");
    await page.locator(".page-layer[data-page=deliver]:not([hidden])").waitFor();

    // Space on the page tab just clicked goes to the page's keys, not to the
    // tab; reached with Tab, the tab takes it.
    await editTab.click();
    await page.locator(".page-layer[data-page=edit]:not([hidden])").waitFor();
    const defaultKept = () =>
      page.evaluate(() => {
        const focused = document.activeElement as HTMLElement;
        const event = new KeyboardEvent("keydown", { key: " ", code: "Space", bubbles: true, cancelable: true });
        focused.dispatchEvent(event);
        return { kept: !event.defaultPrevented, visible: focused.matches(":focus-visible") };
      });
    expect(await defaultKept()).toMatchObject({ kept: false });
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Tab");
    expect(await defaultKept()).toEqual({ kept: true, visible: true });

    // The top bar's Help button reaches the same sheets; one closes the other.
    const help = page.locator("[data-help-button]");
    await help.click();
    await page.getByRole("menuitem", { name: "Keyboard shortcuts" }).click();
    await sheet.waitFor();
    await page.keyboard.press("Escape");
    await sheet.waitFor({ state: "detached" });
    await help.click();
    await page.getByRole("menuitem", { name: "Report a problem…" }).click();
    await page.getByRole("dialog", { name: "Report a problem" }).waitFor();
    await page.keyboard.press("Escape");
    // Without the site's address the help pages are not offered; with it
    // they open in a tab of their own.
    const items = () => page.getByRole("menu").getByRole("menuitem").allTextContents();
    await help.click();
    await page.getByRole("menuitem", { name: "Keyboard shortcuts" }).waitFor();
    expect(await items()).toEqual(["Keyboard shortcuts", "Report a problem…"]);
    await page.keyboard.press("Escape");
    await page.evaluate((site) => localStorage.setItem("tulvo-editor:site", site), `${backend.url}/`);
    await page.reload();
    await help.click();
    await page.getByRole("menuitem", { name: "Docs" }).waitFor();
    expect(await items()).toEqual(["Docs", "Keyboard shortcuts", "What’s new", "Report a problem…"]);
    const [tab] = await Promise.all([context.waitForEvent("page"), page.getByRole("menuitem", { name: "What’s new" }).click()]);
    expect(tab.url()).toBe(`${backend.url}/changelog`);
    await context.close();
  });

  test("in every language the sheet's texts fit their columns", async () => {
    const made = await backend.api("POST", "/api/projects", { name: "Keys everywhere" });
    const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/p/${made.id}/`);
    for (const code of ["en-GB", "hi", "pt-BR", "id", "fil", "ja", "ko", "vi"]) {
      await page.evaluate((c) => localStorage.setItem("tulvo-editor:language", JSON.stringify({ language: c })), code);
      await page.reload();
      await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(code);
      await page.locator(".page-layer").first().waitFor();
      await page.evaluate(() => (window as unknown as { __tulvoMenu: (id: string) => void }).__tulvoMenu("help.keys"));
      const sheet = page.getByRole("dialog");
      await sheet.locator("dd").first().waitFor();
      expect(await sheet.locator("dd").count()).toBe(54);
      const spill = await sheet
        .locator("dt, dd, h3")
        .evaluateAll((cells) => cells.filter((c) => c.scrollWidth > c.clientWidth + 1).map((c) => c.textContent));
      expect(spill, code).toEqual([]);
      if (code === "ja" || code === "hi") await page.screenshot({ path: join(screens, `keys-sheet-${code}.png`) });
    }
    await page.evaluate(() => localStorage.removeItem("tulvo-editor:language"));
    await context.close();
  });
});
