// A new user's first start on a fresh data folder: Lite from the first
// answer on, and the project the onboarding makes opens on the Lite page.
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { backend, browser, screens, startSuite } from "./backend";

startSuite("fresh");

describe("a fresh data folder", () => {
  test("starts in Lite, and the first project opens on the Lite page, not the Pro pages", async () => {
    const app = await backend.api("GET", "/api/app");
    expect([app.mode, app.onboarded]).toEqual(["lite", false]);
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    const welcome = page.getByRole("dialog", { name: "Welcome to tulvolabs" });
    await welcome.getByRole("group", { name: "What you are making" }).getByRole("button", { name: /Quick videos for social/ }).click();
    await welcome.getByText("Step 2 of 3").waitFor();
    await welcome.getByRole("button", { name: "Skip for now" }).click();
    await welcome.getByRole("textbox").first().fill("First video");
    await welcome.getByRole("button", { name: "Create project" }).click();
    await welcome.getByRole("button", { name: "Don’t send" }).click();
    await welcome.waitFor({ state: "detached", timeout: 30_000 });

    await page.locator("[data-lite-page]").waitFor();
    expect(await page.locator(".page-layer").count()).toBe(0);
    const bar = page.locator('[data-block="top"]');
    await bar.getByRole("button", { name: "Export", exact: true }).waitFor();
    expect(await bar.getByRole("button", { name: "Edit", exact: true }).count()).toBe(0);
    await page.screenshot({ path: join(screens, "lite-first-project.png") });
    await context.close();
  });
});
