// The projects switcher in chromium against the real backend, with two
// projects open: Shift+1, finding by typing, switching this window with
// Enter and leaving for the projects home; and the turn of another
// project's agent (the real ACP test agent) that waits for the artist.
import { readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { languages } from "../src/i18n/languages";
import { backend, browser, screens, startSuite } from "./backend";

startSuite();

let rough: string;
let promo: string;

beforeAll(async () => {
  rough = (await backend.api("POST", "/api/projects", { name: "Rough cut" })).id;
  promo = (await backend.api("POST", "/api/projects", { name: "Promo" })).id;
  // A project made and closed again is a recent one.
  const closed = (await backend.api("POST", "/api/projects", { name: "Holiday film" })).id;
  await backend.api("POST", "/api/projects/close", { project: closed, stop: true });
});

async function projectPage(id: string, theme = "dark"): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
  const page = await context.newPage();
  await page.goto(`${backend.url}/?token=${backend.token}`);
  await page.evaluate((t) => localStorage.setItem("tulvo-editor:theme", JSON.stringify({ theme: t })), theme);
  await page.goto(`${backend.url}/p/${id}/`);
  await page.getByRole("navigation", { name: "Pages" }).waitFor();
  return page;
}

const rows = (page: Page) => page.getByRole("dialog", { name: "Projects" }).locator("[data-row]");

describe("the projects switcher in chromium", () => {
  test("Shift+1 opens it, typing finds, Enter switches this window and All projects goes home", async () => {
    const page = await projectPage(rough);
    await page.keyboard.press("Shift+Digit1");
    const popup = page.getByRole("dialog", { name: "Projects" });
    await popup.waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe("project-find");
    await expect.poll(() => rows(page).count()).toBe(3);
    expect(await popup.locator(`[data-row="${rough}"]`).textContent()).toContain("this window");
    expect(await rows(page).filter({ hasText: "Holiday film" }).textContent()).toContain("just now");

    await page.keyboard.type("promo");
    await expect.poll(() => rows(page).evaluateAll((all) => all.map((r) => r.getAttribute("data-row")))).toEqual([promo]);
    await page.keyboard.press("Enter");
    await popup.waitFor({ state: "detached" });
    await expect.poll(() => page.url()).toBe(`${backend.url}/p/${promo}/`);
    await page.getByRole("navigation", { name: "Pages" }).waitFor();
    await page.getByRole("button", { name: "Promo", exact: true }).waitFor();

    // The file menu inside the pop-up: its item runs after the pop-up closed.
    await page.getByRole("button", { name: "Promo", exact: true }).click();
    await popup.getByRole("button", { name: "File" }).click();
    await page.getByRole("menuitem", { name: "Project settings…" }).click();
    await page.getByRole("dialog", { name: "Project settings" }).waitFor();
    await popup.waitFor({ state: "detached" });
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Project settings" }).waitFor({ state: "detached" });

    await page.getByRole("button", { name: "Promo", exact: true }).click();
    await popup.getByRole("button", { name: "All projects" }).click();
    await page.getByRole("region", { name: "Projects" }).waitFor();
    expect(page.url()).toBe(`${backend.url}/?home`);
    // The home lists the open projects with the same rows, in their large form.
    expect(await page.getByRole("region", { name: "Projects" }).locator(`[data-row="${promo}"]`).count()).toBe(1);
    await popup.waitFor({ state: "detached" });
    await page.screenshot({ path: join(screens, "switcher-home-dark.png") });
    await page.context().close();
  });

  // The file button is the only way to Project settings from here.
  test.each(languages.map((l) => l.code))("in %s the footer keeps its file button inside it and on screen", async (code) => {
    const table = code === "en-US" ? {} : JSON.parse(readFileSync(join(import.meta.dirname, `../src/i18n/tables/${code}.json`), "utf8"));
    const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.evaluate((language) => localStorage.setItem("tulvo-editor:language", JSON.stringify({ language })), code);
    await page.goto(`${backend.url}/p/${rough}/`);
    await page.getByRole("button", { name: "Rough cut", exact: true }).click();
    const file = page.getByRole("dialog").getByRole("button", { name: table["File"] ?? "File", exact: true });
    await file.waitFor();
    await page.waitForTimeout(300);
    const fit = await file.evaluate((button) => {
      const inside = (a: DOMRect, b: DOMRect) => a.left >= b.left && a.right <= b.right && a.top >= b.top && a.bottom <= b.bottom;
      const own = button.getBoundingClientRect();
      const foot = button.closest('[role="dialog"] > *:last-child')!.getBoundingClientRect();
      const pop = button.closest('[role="dialog"]')!.getBoundingClientRect();
      const hit = document.elementFromPoint(own.x + own.width / 2, own.y + own.height / 2);
      return { inFooter: inside(own, foot), inPopup: inside(own, pop), hit: button.contains(hit) };
    });
    expect(fit).toEqual({ inFooter: true, inPopup: true, hit: true });
    await context.close();
  });

  test("screenshots of the open switcher in each theme", async () => {
    for (const theme of ["dark", "light"]) {
      const page = await projectPage(rough, theme);
      await page.getByRole("button", { name: "Rough cut", exact: true }).click();
      await page.getByRole("dialog", { name: "Projects" }).waitFor();
      await expect.poll(() => rows(page).count()).toBe(3);
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(screens, `switcher-${theme}.png`) });
      await page.context().close();
    }
  });

  test("a turn waiting for the artist in another project is listed under it until it stops", async () => {
    const script = join(backend.data, "script.json");
    const ask = { optionId: "yes", name: "Yes", kind: "allow_once" };
    writeFileSync(script, JSON.stringify({ prompts: [[{ permission: { title: "rm -rf build", kind: "execute", rawInput: { command: "rm -rf build" }, options: [ask] } }]] }));
    const agent = resolve(import.meta.dirname, "../../internal/server/agent/acp/testagent/agent.mjs");
    writeFileSync(
      join(backend.data, "agents.json"),
      JSON.stringify({ default: "testagent", agents: [{ id: "testagent", name: "Test", command: "node", args: [agent, script, join(backend.data, "agent.jsonl")] }] }),
    );
    const waiting = (await backend.api("POST", "/api/projects", { name: "Waiting" })).id;
    const run = await backend.api("POST", `/api/agent/runs?project=${waiting}`, { prompt: "Tidy the intro\nthen the end", agent: "testagent" });
    const page = await projectPage(rough);
    await page.keyboard.press("Shift+Digit1");
    const popup = page.getByRole("dialog", { name: "Projects" });
    const row = popup.locator(`[data-row="${run.id}"]`);
    await expect.poll(() => row.textContent(), { timeout: 30_000 }).toContain("Needs you");
    expect(await row.textContent()).toContain("Tidy the intro");
    expect(await popup.locator(`[data-row="${waiting}"]`).textContent()).toContain("Waiting");

    await backend.api("POST", "/api/ops/agent.cancel", { run: run.id });
    await row.waitFor({ state: "detached" });
    await backend.api("POST", "/api/projects/close", { project: waiting, stop: true });
    await page.context().close();
  });
});
