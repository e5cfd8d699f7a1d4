// The page in a real browser against the real backend: the token hand-over,
// the projects window, a project's docked pages and their stored layout,
// changes from another client, and going offline and back.
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { backend, browser, launch, screens, startSuite } from "./backend";

startSuite();

// A fresh browser profile that has been handed the token.
async function signedIn(width = 1500, height = 900): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  await page.goto(`${backend.url}/?token=${backend.token}`);
  return { context, page };
}

async function newProject(name: string): Promise<{ id: string; timeline: string }> {
  const made = await backend.api("POST", "/api/projects", { name });
  const listed = await backend.api("GET", `/api/timelines?project=${made.id}`);
  return { id: made.id, timeline: listed.timelines[0].id };
}

describe("the page in chromium", () => {
  test("the token hand-over lands on the projects window without the token in the address", async () => {
    const { context, page } = await signedIn();
    await expect.poll(() => page.url()).toBe(`${backend.url}/`);
    await page.getByRole("region", { name: "Projects" }).waitFor();
    expect(await page.locator("h1.wordmark").textContent()).toBe("tulvolabs");
    const cookies = await context.cookies();
    expect(cookies.some((c) => c.value === backend.token && c.httpOnly)).toBe(true);
    await context.close();
  });

  for (const width of [1500, 1920]) {
    test(`a project's page shows its tabs and docked panels at ${width} px and keeps the layout`, async () => {
      const project = await newProject(`Docks ${width}`);
      const { context, page } = await signedIn(width);
      await page.goto(`${backend.url}/p/${project.id}/`);
      const tabs = page.getByRole("navigation", { name: "Pages" });
      await tabs.waitFor();
      expect(await tabs.getByRole("button").allTextContents()).toEqual(["Media", "Edit", "Deliver"]);
      await page.getByRole("button", { name: "Edit", exact: true }).click();
      for (const name of ["Media Pool", "Timeline"]) await page.getByRole("region", { name }).first().waitFor();
      // The default layout's sizes are applied: the chat's group gets its
      // quarter of the width, kept between 300 and 400 px.
      const chat = page.locator(".dv-groupview", { has: page.locator(".dv-tab", { hasText: "Chat" }) }).first();
      const chatWidth = () => chat.evaluate((e) => e.getBoundingClientRect().width);
      await expect.poll(async () => Math.abs((await chatWidth()) - Math.min(400, Math.max(300, width / 4)))).toBeLessThan(6);

      // Closing a panel is the artist's own layout: it is stored under the
      // page's key and comes back after a reload.
      const key = "tulvo-editor:layout:2:edit";
      const stored = async () => JSON.parse((await page.evaluate((k) => localStorage.getItem(k), key)) ?? "null");
      const history = page.locator(".dv-tab", { hasText: "History" });
      await history.hover();
      await history.locator(".dv-default-tab-action").click();
      await expect.poll(async () => (await stored())?.own).toBe(true);
      const saved = await stored();
      expect(saved.narrow).toBe(width < 1600);
      expect(Object.keys(saved.layout.panels)).not.toContain("history");
      expect(Object.keys(saved.layout.panels)).toContain("pool");
      await page.reload();
      await page.getByRole("region", { name: "Media Pool" }).first().waitFor();
      expect(await page.locator(".dv-tab", { hasText: "History" }).count()).toBe(0);
      expect(await page.locator(".dv-tab", { hasText: "Inspector" }).count()).toBe(1);
      await context.close();
    });
  }

  test("opening a project shows no notice when nothing went wrong, a list the backend lacks included", async () => {
    const project = await newProject("Quiet");
    const { context, page } = await signedIn();
    const lists = ["/api/jobs", "/api/imports"].map((path) => page.waitForResponse((r) => new URL(r.url()).pathname.endsWith(path)));
    await page.goto(`${backend.url}/p/${project.id}/`);
    await page.getByRole("navigation", { name: "Pages" }).waitFor();
    await Promise.all(lists);
    await page.waitForTimeout(300);
    expect(await page.locator(".notice").allTextContents()).toEqual([]);
    await context.close();
  });

  test("a project made from the projects window opens on its page", async () => {
    const { context, page } = await signedIn();
    await page.goto(`${backend.url}/?home`);
    await page.getByRole("button", { name: "New project" }).click();
    const sheet = page.getByRole("dialog", { name: "New project" });
    await sheet.getByLabel("Name").fill("Made in the sheet");
    await sheet.getByRole("button", { name: "Create" }).click();
    await page.getByRole("navigation", { name: "Pages" }).waitFor();
    expect(page.url()).toMatch(new RegExp(`^${backend.url}/p/[^/]+/`));
    expect(await sheet.count()).toBe(0);
    const projects = await backend.api("GET", "/api/app");
    expect(JSON.stringify(projects.recent)).toContain("Made in the sheet");
    await context.close();
  });

  test("another client's edit reaches the page without a reload", async () => {
    const project = await newProject("Live");
    const { context, page } = await signedIn();
    await page.goto(`${backend.url}/p/${project.id}/`);
    const undo = page.getByRole("button", { name: "Undo" });
    await undo.waitFor();
    expect(await undo.isDisabled()).toBe(true);
    await backend.api("POST", `/api/timelines/${project.timeline}/apply?project=${project.id}`, {
      ops: [{ op: "marker", at: 10, name: "from elsewhere" }],
    });
    await expect.poll(() => undo.isEnabled(), { timeout: 10_000 }).toBe(true);
    await context.close();
  });

  test("the page says it is offline when the backend is gone and recovers when it returns", async () => {
    const project = await newProject("Offline");
    const { context, page } = await signedIn();
    await page.goto(`${backend.url}/p/${project.id}/`);
    await page.getByRole("navigation", { name: "Pages" }).waitFor();
    await backend.kill();
    await page.getByText("Not answering").waitFor({ timeout: 15_000 });
    await backend.start();
    await page.getByText("Not answering").waitFor({ state: "detached", timeout: 30_000 });
    await page.getByRole("navigation", { name: "Pages" }).waitFor();
    await context.close();
  });

  test("with the back/forward cache on, seven walks home and back to a project still open it", async () => {
    const project = await newProject("Walks");
    const caching = await launch({ backForwardCache: true });
    try {
      const page = await caching.newPage();
      await page.goto(`${backend.url}/?token=${backend.token}`);
      let cached = 0;
      await page.exposeFunction("noteCached", () => cached++);
      await page.addInitScript(() =>
        addEventListener("pageshow", (e) => e.persisted && (window as unknown as { noteCached: () => void }).noteCached()),
      );
      for (let walk = 0; walk < 7; walk++) {
        await page.goto(`${backend.url}/?home`, { timeout: 10_000 });
        await page.getByRole("region", { name: "Projects" }).waitFor({ timeout: 10_000 });
        await page.goto(`${backend.url}/p/${project.id}/`, { timeout: 10_000 });
        await page.getByRole("navigation", { name: "Pages" }).waitFor({ timeout: 10_000 });
      }
      // A page back from the cache takes up its stream again.
      await page.goBack({ waitUntil: "commit" });
      await page.getByRole("region", { name: "Projects" }).waitFor({ timeout: 10_000 });
      expect(cached).toBe(1);
      await backend.api("POST", `/api/timelines/${project.timeline}/apply?project=${project.id}`, {
        ops: [{ op: "marker", at: 10, name: "while cached" }],
      });
      await page.goForward({ waitUntil: "commit" });
      const undo = page.getByRole("button", { name: "Undo" });
      await expect.poll(() => undo.isEnabled(), { timeout: 10_000 }).toBe(true);
    } finally {
      await caching.close();
    }
  });

  test("screenshots of the projects window and a project page in each theme", async () => {
    const project = await newProject("Look");
    for (const theme of ["dark", "light"]) {
      const { context, page } = await signedIn(1500, 900);
      await page.evaluate((t) => localStorage.setItem("tulvo-editor:theme", JSON.stringify({ theme: t })), theme);
      // With projects open, the bare address goes to the one on screen.
      await page.goto(`${backend.url}/?home`);
      await page.getByRole("region", { name: "Projects" }).waitFor();
      await page.screenshot({ path: join(screens, `projects-${theme}.png`) });
      await page.goto(`${backend.url}/p/${project.id}/`);
      await page.getByRole("navigation", { name: "Pages" }).waitFor();
      await page.getByRole("button", { name: "Edit", exact: true }).click();
      await page.getByRole("region", { name: "Media Pool" }).first().waitFor();
      expect(await page.evaluate(() => document.documentElement.dataset.theme ?? "")).toBe(theme);
      await page.screenshot({ path: join(screens, `project-${theme}.png`) });
      await context.close();
    }
  });
});
