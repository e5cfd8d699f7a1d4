// The Settings sheet in chromium against the real backend: the theme, the
// eight page languages (each a reload back into Settings) and notifications.
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { backend, browser, screens, startSuite } from "./backend";

// Pro, so that the sheet lists the Installed section too.
startSuite("pro");

// The sheet's title in each language the page can switch to, and the shipped
// face that draws a script the page's own fonts lack (the test machine has no
// fonts of its own for them).
const titles: Array<[string, string, string, string?]> = [
  ["en-GB", "English (UK)", "Settings"],
  ["hi", "हिन्दी", "सेटिंग्स", "Noto Sans Devanagari Variable"],
  ["pt-BR", "Português (Brasil)", "Configurações"],
  ["id", "Bahasa Indonesia", "Pengaturan"],
  ["fil", "Filipino", "Mga Setting"],
  ["ja", "日本語", "設定", "Noto Sans JP Variable"],
  ["ko", "한국어", "설정", "Noto Sans KR Variable"],
  ["vi", "Tiếng Việt", "Cài đặt"],
];

// The families of the faces the page has fetched because shown text needed them.
const loadedFaces = (page: Page) =>
  page.evaluate(() => [...document.fonts].filter((f) => f.status === "loaded").map((f) => f.family.replace(/["']/g, "")));

const sheetTitle = (page: Page) => page.locator(".sheet .sheet-title");

describe("the Settings sheet", () => {
  test("theme, notifications and every language, each language a reload back into Settings", async () => {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.getByRole("region", { name: "Projects" }).waitFor();

    await page.locator('[data-block="top"]').getByRole("button", { name: "Settings" }).click();
    await page.getByRole("dialog", { name: "Settings" }).waitFor();
    // Its name follows the language from here on.
    const sheet = page.getByRole("dialog");
    const themes = sheet.getByRole("group", { name: "Theme" });
    for (const theme of ["Light", "Dark"]) {
      await themes.getByRole("button", { name: new RegExp(`^${theme}`) }).click();
      await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme.toLowerCase());
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(screens, `settings-${theme.toLowerCase()}.png`) });
    }

    for (const [code, name, title, face] of titles) {
      await sheet.getByRole("combobox").click();
      await page.getByRole("option", { name, exact: true }).click();
      await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(code);
      await expect.poll(() => sheetTitle(page).textContent()).toBe(title);
      if (face) await expect.poll(() => loadedFaces(page)).toContain(face);
      expect(await page.evaluate(() => sessionStorage.getItem("tulvo-editor:settings-again"))).toBeNull();
    }
    await page.screenshot({ path: join(screens, "settings-vi.png") });

    // Back to the system's language: one more reload, the key removed.
    await sheet.getByRole("combobox").click();
    await page.getByRole("option", { name: /English \(US\)\)$/ }).click();
    await expect.poll(() => sheetTitle(page).textContent()).toBe("Settings");
    expect(await page.evaluate(() => localStorage.getItem("tulvo-editor:language"))).toBeNull();

    const notify = sheet.getByRole("checkbox", { name: /Tell me when work is done/ });
    expect(await notify.isChecked()).toBe(true);
    await notify.click();
    expect(await notify.isChecked()).toBe(false);
    await expect.poll(async () => (await backend.api("GET", "/api/app")).notify).toBe(false);
    await context.close();
  });
});
