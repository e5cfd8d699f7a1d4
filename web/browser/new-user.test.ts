// What a new user meets in Lite, in chromium against the real backend on a
// machine without Claude Code and set to send nothing: Report a problem's
// Send that looks as unavailable as it is, the start screen's offer to the
// agent leading to its set-up card, the chat's notice unsqueezed in
// Portuguese, and Japanese lines that never leave a lone ん。 at their end.
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { backend, browser, startSuite } from "./backend";
import { film, importFiles, openLite } from "./films";

startSuite("lite");

// A project with two picture sources and an empty timeline, open on the Lite page.
async function liteProject(page: Page, name: string): Promise<void> {
  const made = await backend.api("POST", "/api/projects", { name });
  await importFiles(`?project=${made.id}`, [film(`${name}-a`, { colour: "red" }), film(`${name}-b`, { colour: "blue" })]);
  await openLite(page, made.id);
}

describe("a new user's first offers", () => {
  test("Report a problem's Send looks unavailable while this computer sends nothing, and sends nothing", async () => {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    const page = await context.newPage();
    await liteProject(page, "Report");
    await page.evaluate(() => (window as unknown as { __tulvoMenu: (id: string) => void }).__tulvoMenu("help.report"));
    const sheet = page.getByRole("dialog", { name: "Report a problem" });
    await sheet.getByText("This computer is set to send nothing to tulvolabs.").waitFor();
    await sheet.getByRole("textbox", { name: "What happened?" }).fill("The export stopped at half");
    const send = sheet.getByRole("button", { name: "Send" });
    expect(await send.getAttribute("aria-disabled")).toBe("true");
    // Drawn as the page's disabled buttons are, not as its primary one.
    const looks = await send.evaluate((button) => {
      const probe = (css: string) => {
        const made = document.createElement("button");
        made.className = "btn";
        made.dataset.variant = "primary";
        if (css === "disabled") made.disabled = true;
        button.parentElement!.append(made);
        const style = getComputedStyle(made);
        const seen = [style.backgroundColor, style.color];
        made.remove();
        return seen;
      };
      const style = getComputedStyle(button);
      return { send: [style.backgroundColor, style.color], disabled: probe("disabled"), primary: probe("") };
    });
    expect(looks.send).toEqual(looks.disabled);
    expect(looks.send).not.toEqual(looks.primary);
    await send.click({ force: true });
    await page.waitForTimeout(300);
    expect(await sheet.isVisible()).toBe(true);
    expect(await page.getByText("Report sent").count()).toBe(0);
    await context.close();
  });

  test("the start screen's offer to an agent not set up leads to its set-up card, even after Later", async () => {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    const page = await context.newPage();
    await liteProject(page, "Offer");
    const heading = page.locator("[data-lite-page] h2").first();
    await expect.poll(() => heading.textContent()).toBe("Ask Claude Code to cut these 2 clips");
    const card = page.getByRole("region", { name: "Set up the agent" });
    await card.getByRole("button", { name: "Later" }).click();
    await expect.poll(() => card.count()).toBe(0);

    await page.getByText("Set the agent up first, or drag a clip down to the timeline.").waitFor();
    await page.getByRole("button", { name: "Set up the agent" }).click();
    await card.getByRole("button", { name: "Install Claude Code" }).waitFor();
    expect(await page.evaluate(() => document.activeElement?.tagName)).not.toBe("TEXTAREA");
    await context.close();
  });

  test("in Portuguese the chat's notice keeps its sentence wide, its buttons under it when they would squeeze it", async () => {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.evaluate(() => localStorage.setItem("tulvo-editor:language", JSON.stringify({ language: "pt-BR" })));
    await liteProject(page, "Aviso");
    const notice = page.getByRole("status").filter({ hasText: "O Claude Code não está neste computador." });
    await notice.waitFor();
    // Lines of the sentence as laid out, and as the notice laid it out
    // before, its buttons kept beside it.
    const lines = (beside: boolean) =>
      notice.evaluate((box, beside) => {
        const text = box.querySelector("p")!;
        const buttons = box.lastElementChild as HTMLElement;
        (box as HTMLElement).style.flexWrap = beside ? "nowrap" : "";
        (text.parentElement as HTMLElement).style.flex = beside ? "1 1 0" : "";
        buttons.style.marginLeft = beside ? "0" : "";
        return Math.round(text.getBoundingClientRect().height / parseFloat(getComputedStyle(text).lineHeight));
      }, beside);
    expect(await lines(true)).toBeGreaterThanOrEqual(3);
    expect(await lines(false)).toBeLessThanOrEqual(2);
    await context.close();
  });

  test("a Japanese sentence wrapped at the widths of the page's boxes never ends on a lone ん。", async () => {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.evaluate(() => localStorage.setItem("tulvo-editor:language", JSON.stringify({ language: "ja" })));
    await page.reload();
    await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe("ja");
    // The page's style sheet is in once its strict breaking is, and its fonts.
    await expect.poll(() => page.evaluate(() => getComputedStyle(document.documentElement).lineBreak)).toBe("strict");
    await page.evaluate(() => document.fonts.ready.then(() => undefined));
    // The widths from 100 px up at which the last line is ん。 alone, in the
    // page's own styles and with its even wrapping taken away. (Narrower,
    // six lines and more, chromium no longer evens the last lines out.)
    const lonelyWidths = (wrap: string) =>
      page.evaluate((wrap) => {
        const text = "Claude Code はまだこのコンピューターにありません。";
        const box = document.createElement("p");
        box.textContent = text;
        box.style.cssText = `position: absolute; font-size: 14px; ${wrap}`;
        document.body.append(box);
        const ends: number[] = [];
        for (let width = 100; width <= 400; width += 2) {
          box.style.width = `${width}px`;
          const range = document.createRange();
          let top: number | undefined;
          let last = "";
          for (let i = 0; i < text.length; i++) {
            range.setStart(box.firstChild!, i);
            range.setEnd(box.firstChild!, i + 1);
            const at = range.getClientRects()[0]?.top;
            if (at !== top) last = "";
            top = at;
            last += text[i];
          }
          if (last === "ん。") ends.push(width);
        }
        box.remove();
        return ends;
      }, wrap);
    expect((await lonelyWidths("text-wrap-style: auto")).length).toBeGreaterThan(0);
    expect(await lonelyWidths("")).toEqual([]);
    await context.close();
  });
});
