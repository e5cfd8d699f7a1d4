// The first start as a new user has it, in chromium against the real
// backend on a fresh data folder: the onboarding's steps, what each sends,
// and that it is gone once done.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { backend, browser, screens, startSuite, until } from "./backend";

startSuite("fresh");

describe("onboarding on a fresh data folder", () => {
  test("mode, agent and first project, the milestones answer, and no onboarding after a reload", async () => {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    const welcome = page.getByRole("dialog", { name: "Welcome to tulvolabs" });
    await welcome.waitFor();
    await welcome.getByText("Step 1 of 3").waitFor();
    await page.screenshot({ path: join(screens, "onboarding-mode.png") });

    await welcome.getByRole("group", { name: "What you are making" }).getByRole("button", { name: /Edits for film/ }).click();
    await welcome.getByText("Step 2 of 3").waitFor();
    expect(JSON.parse(readFileSync(join(backend.data, "mode.json"), "utf8")).mode).toBe("pro");

    // No sign-in service is set up here, so the house agent is not offered:
    // the artist's own agents are, and none is ready on this machine.
    await welcome.getByRole("group", { name: "Agent" }).waitFor();
    await welcome.getByRole("button", { name: "Skip for now" }).click();
    await welcome.getByText("Step 3 of 3").waitFor();
    const name = welcome.getByRole("textbox").first();
    await name.fill("First cut");
    await welcome.getByRole("button", { name: "Create project" }).click();

    await welcome.getByRole("button", { name: "Don’t send" }).click();
    await until(async () => (await backend.api("GET", "/api/telemetry")).milestones, (on) => on === false, "the milestones answer");
    await welcome.waitFor({ state: "detached", timeout: 30_000 });
    expect(existsSync(join(backend.data, "onboarded.json"))).toBe(true);
    const open = await backend.api("GET", "/api/projects/open");
    expect(JSON.stringify(open)).toContain("First cut");

    await page.reload();
    await page.locator('[data-block="top"]').waitFor();
    expect(await page.getByRole("dialog", { name: "Welcome to tulvolabs" }).count()).toBe(0);
    await context.close();
  });
});
