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

  test("over a project's docked panels, a drag in the sheet and a click on a language miss the dividers behind it", async () => {
    const project = (await backend.api("POST", "/api/projects", { name: "Dividers" })).id;
    const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/p/${project}/`);
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    await page.getByRole("region", { name: "Timeline" }).first().waitFor();
    const groups = () =>
      page.evaluate(() => [...document.querySelectorAll(".dv-groupview")].map((g) => JSON.stringify(g.getBoundingClientRect())));
    const before = await groups();

    await page.locator('[data-block="top"]').getByRole("button", { name: "Settings" }).click();
    const sheet = page.getByRole("dialog", { name: "Settings" });
    await sheet.waitFor();
    await sheet.getByRole("combobox").click();
    await page.getByRole("option").first().waitFor();
    // A point of a language option that has a divider right under it.
    const spot = await page.evaluate(() => {
      for (const option of document.querySelectorAll('[role="option"]')) {
        const o = option.getBoundingClientRect();
        for (const sash of document.querySelectorAll(".dv-sash")) {
          const s = sash.getBoundingClientRect();
          const left = Math.max(o.left, s.left) + 2, right = Math.min(o.right, s.right) - 2;
          const top = Math.max(o.top, s.top), bottom = Math.min(o.bottom, s.bottom);
          if (left < right && top < bottom) return { x: (left + right) / 2, y: (top + bottom) / 2, lang: option.textContent };
        }
      }
      return undefined;
    });
    expect(spot?.lang).toBeTruthy();

    // The same divider under the sheet's body: a drag there moves nothing.
    await page.keyboard.press("Escape");
    await page.getByRole("option").first().waitFor({ state: "detached" });
    await page.mouse.move(spot!.x, spot!.y);
    await page.mouse.down();
    await page.mouse.move(spot!.x, spot!.y + 120, { steps: 5 });
    await page.mouse.up();
    expect(await groups()).toEqual(before);

    await sheet.getByRole("combobox").click();
    await page.getByRole("option").first().waitFor();
    await page.mouse.click(spot!.x, spot!.y);
    const code = titles.find(([, name]) => name === spot!.lang)?.[0];
    await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(code);
    await expect.poll(groups).toEqual(before);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("tulvo-editor:layout:2:edit") ?? "null"));
    expect(stored?.own ?? false).toBe(false);
    await context.close();
  });
});
