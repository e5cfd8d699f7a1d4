// The project and timeline sheets in a real browser against the real backend:
// renaming the project, making a timeline and changing a timeline's rate.
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { backend, browser, screens, startSuite } from "./backend";

startSuite();

async function projectPage(name: string, theme = "dark"): Promise<{ page: Page; id: string; close: () => Promise<void> }> {
  const made = await backend.api("POST", "/api/projects", { name, w: 1920, h: 1080, fps: 24 });
  const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
  const page = await context.newPage();
  await page.goto(`${backend.url}/?token=${backend.token}`);
  await page.evaluate((t) => localStorage.setItem("tulvo-editor:theme", JSON.stringify({ theme: t })), theme);
  await page.goto(`${backend.url}/p/${made.id}/`);
  await page.getByRole("navigation", { name: "Pages" }).waitFor();
  return { page, id: made.id, close: () => context.close() };
}

// The menu command the shell sends for its File menu.
const menu = (page: Page, id: string) => page.evaluate((m) => (window as unknown as { __tulvoMenu: (id: string) => void }).__tulvoMenu(m), id);

// The top bar's timeline menu, named by the timeline on screen.
const timelineButton = (page: Page, name = "Timeline 1") => page.locator('[data-block="top"]').getByRole("button", { name, exact: true });

describe("project and timeline sheets in chromium", () => {
  test("renaming the project in Project settings shows in the top bar and the document title", async () => {
    const { page, id, close } = await projectPage("Before");
    await menu(page, "file.settings");
    const sheet = page.getByRole("dialog", { name: "Project settings" });
    await sheet.getByLabel("Name").fill("After the rename");
    await sheet.getByRole("button", { name: "Save" }).click();
    await sheet.waitFor({ state: "detached" });
    await page.locator('[data-block="top"]').getByText("After the rename").waitFor();
    await expect.poll(() => page.title()).toBe("After the rename · tulvolabs");
    const stored = await backend.api("GET", `/api/project?project=${id}`);
    expect(stored.project.name).toBe("After the rename");
    await close();
  });

  test("a timeline made in New timeline opens at the frame chosen", async () => {
    const { page, id, close } = await projectPage("Timelines");
    await timelineButton(page).click();
    await page.getByRole("menuitem", { name: "New timeline…" }).click();
    const sheet = page.getByRole("dialog", { name: "New timeline" });
    expect(await sheet.getByLabel("Name").inputValue()).toBe("Timeline 2");
    await sheet.getByLabel("Name").fill("Vertical cut");
    await sheet.getByRole("combobox", { name: "Frame size" }).click();
    await page.getByRole("option", { name: "Vertical 1080 × 1920" }).click();
    await sheet.getByRole("button", { name: "Create" }).click();
    await sheet.waitFor({ state: "detached" });
    await timelineButton(page, "Vertical cut").waitFor();
    const listed = await backend.api("GET", `/api/timelines?project=${id}`);
    const made = listed.timelines.find((t: { name: string }) => t.name === "Vertical cut");
    expect(made).toMatchObject({ w: 1080, h: 1920, fps: 24 });
    await close();
  });

  test("a new rate in Timeline settings is the timeline's rate in the backend", async () => {
    const { page, id, close } = await projectPage("Rates");
    const listed = await backend.api("GET", `/api/timelines?project=${id}`);
    const tl = listed.timelines[0].id;
    await timelineButton(page).click();
    await page.getByRole("menuitem", { name: "Timeline settings…" }).click();
    const sheet = page.getByRole("dialog", { name: "Timeline settings" });
    await sheet.getByRole("combobox", { name: "Frame rate" }).click();
    await page.getByRole("option", { name: "30 fps" }).click();
    await sheet.getByRole("button", { name: "Save" }).click();
    await sheet.waitFor({ state: "detached" });
    await expect.poll(async () => (await backend.api("GET", `/api/timelines/${tl}?project=${id}`)).timeline.fps).toBe(30);
    const history = await backend.api("GET", `/api/timelines/${tl}/history?project=${id}`);
    expect(history.steps.map((s: { label: string }) => s.label)).toContain("Timeline settings");
    await close();
  });

  test("screenshots of the three sheets in each theme", async () => {
    for (const theme of ["dark", "light"]) {
      const { page, close } = await projectPage(`Looks ${theme}`, theme);
      for (const [id, title, file] of [
        ["file.settings", "Project settings", "project"],
        ["file.new-timeline", "New timeline", "new-timeline"],
        ["file.timeline-settings", "Timeline settings", "timeline"],
      ]) {
        await menu(page, id);
        const sheet = page.getByRole("dialog", { name: title });
        await sheet.waitFor();
        await page.waitForTimeout(300);
        await page.screenshot({ path: join(screens, `sheets-${file}-${theme}.png`) });
        await sheet.getByRole("button", { name: "Cancel" }).click();
        await sheet.waitFor({ state: "detached" });
      }
      await close();
    }
  });
});
