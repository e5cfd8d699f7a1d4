// A project opened again with a layout of its own: a tab left hidden in it
// gives the document no room to scroll, so the top bar stays in view.
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { backend, browser, startSuite } from "./backend";

startSuite();

// How far the document can and did scroll, and the lowest panel body.
function documentScroll(page: Page) {
  return page.evaluate(() => {
    const doc = document.scrollingElement!;
    doc.scrollTop = 400;
    window.scrollTo(0, 400);
    const bodies = [...document.querySelectorAll(".dv-render-overlay")].map((e) => e.getBoundingClientRect().bottom);
    return {
      room: doc.scrollHeight - doc.clientHeight,
      scrolled: window.scrollY,
      barTop: document.querySelector("header[data-block=top]")!.getBoundingClientRect().top,
      lowestBody: Math.max(0, ...bodies) <= innerHeight,
    };
  });
}

const still = { room: 0, scrolled: 0, barTop: 0, lowestBody: true };

describe("the page's document in chromium", () => {
  test("never scrolls after a project with a hidden tab in its own layout is opened again", async () => {
    const made = await backend.api("POST", "/api/projects", { name: "Reopened" });
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/p/${made.id}/`);
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    // Picking another tab of the chat's group leaves the chat's body hidden, and the layout the artist's own.
    await page.locator(".dv-tab", { hasText: "History" }).click();
    await expect.poll(() => page.evaluate(() => localStorage.getItem("tulvo-editor:layout:2:edit") ?? "")).toContain('"activeView":"history"');

    await page.reload();
    await page.getByRole("region", { name: "Timeline" }).first().waitFor();
    await page.waitForTimeout(500);
    expect(await documentScroll(page)).toEqual(still);

    // Closed to the projects window and opened again from its list.
    await page.goto(`${backend.url}/?home`);
    await page.getByRole("region", { name: "Projects" }).getByRole("button", { name: /Reopened/ }).first().click();
    await page.getByRole("region", { name: "Timeline" }).first().waitFor();
    await page.waitForTimeout(500);
    expect(await documentScroll(page)).toEqual(still);
    await context.close();
  });
});
