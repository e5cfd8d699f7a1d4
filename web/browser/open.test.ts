// Opening a project from the projects window through the page's own file
// chooser (also in the desktop program while its dialogs are not built), a
// project another editor holds, and choosing where a new one goes.
import { mkdirSync, writeFileSync } from "node:fs";
import { hostname } from "node:os";
import { join } from "node:path";
import { beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { backend, browser, screens, startSuite } from "./backend";

startSuite();

let elsewhere: string;

beforeAll(async () => {
  // Beside the projects folder, not in it.
  elsewhere = join(backend.data, "elsewhere");
  mkdirSync(elsewhere, { recursive: true });
  mkdirSync(join(backend.data, "projects"), { recursive: true });
});

// A project folder the backend made and then let go of.
async function madeProject(name: string): Promise<string> {
  const made = await backend.api("POST", "/api/projects", { name, location: elsewhere });
  await backend.api("POST", "/api/projects/close", { project: made.id });
  return join(elsewhere, name);
}

async function projectsWindow(): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1400, height: 860 } });
  const page = await context.newPage();
  await page.goto(`${backend.url}/?token=${backend.token}`);
  await page.goto(`${backend.url}/?home`);
  await page.getByRole("region", { name: "Projects" }).waitFor();
  return page;
}

// The folder the chooser lists, as its path field shows it.
const pathOf = (chooser: ReturnType<Page["getByRole"]>) => chooser.getByRole("textbox", { name: "Path" }).inputValue();

// Opens the chooser from the home and walks from the projects folder to the
// folder beside it.
async function chooseFromElsewhere(page: Page): Promise<ReturnType<Page["getByRole"]>> {
  await page.getByRole("button", { name: "Open project…" }).click();
  const chooser = page.getByRole("dialog", { name: "Open a project" });
  await chooser.waitFor();
  const files = chooser.getByRole("listbox", { name: "Files" });
  await expect.poll(() => pathOf(chooser)).toBe(join(backend.data, "projects"));
  await chooser.getByRole("button", { name: "Up a folder" }).click();
  await files.getByRole("option", { name: "elsewhere" }).dblclick();
  await expect.poll(() => pathOf(chooser)).toBe(elsewhere);
  return chooser;
}

describe("opening a project in chromium", () => {
  test("the chooser walks to a project folder outside the projects folder, picks it and lands on its page", async () => {
    const folder = await madeProject("Harbour Cut");
    const page = await projectsWindow();
    const chooser = await chooseFromElsewhere(page);
    const row = chooser.getByRole("option", { name: /Harbour Cut/ });
    expect(await row.textContent()).toContain("Project");
    // A project folder is picked, not entered.
    await row.click();
    expect(await row.getAttribute("aria-selected")).toBe("true");
    expect(await pathOf(chooser)).toBe(elsewhere);
    await page.screenshot({ path: join(screens, "open-chooser.png") });
    await chooser.getByRole("button", { name: "Open", exact: true }).click();

    await page.waitForURL(/\/p\/[^/]+\/$/);
    await page.getByRole("navigation", { name: "Pages" }).waitFor();
    await expect.poll(() => page.title()).toBe("Harbour Cut · tulvolabs");
    expect(await page.evaluate(() => localStorage.getItem("tulvo-editor:picker"))).toBe(elsewhere);
    await page.context().close();
  });

  test("in the desktop program a dialog the shell has not built falls back to the page's chooser, whose path field goes where it is typed", async () => {
    await madeProject("Shell Cut");
    const context = await browser.newContext({ viewport: { width: 1400, height: 860 } });
    // The shell's bridge as the desktop program puts it on the page, refusing its dialogs.
    await context.addInitScript(() => {
      const invoke = (command: string) =>
        command.startsWith("plugin:dialog|") ? Promise.reject(`${command} is not built here yet`) : Promise.resolve(undefined);
      Object.defineProperty(window, "__tulvoShell", { value: { invoke, metadata: { currentWindow: { label: "w-1" } } } });
    });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/?home`);
    await page.getByRole("region", { name: "Projects" }).waitFor();
    await page.getByRole("button", { name: "Open project…" }).click();
    const chooser = page.getByRole("dialog", { name: "Open a project" });
    await chooser.waitFor();
    expect(await page.locator(".notice").count()).toBe(0);

    const field = chooser.getByRole("textbox", { name: "Path" });
    await field.fill(join(elsewhere, "nowhere"));
    await field.press("Enter");
    await expect.poll(() => chooser.getByRole("alert").textContent()).toMatch(/^That folder could not be opened\./);
    expect(await chooser.isVisible()).toBe(true);
    await field.fill(elsewhere);
    await field.press("Enter");
    await chooser.getByRole("option", { name: /Shell Cut/ }).waitFor();
    await page.screenshot({ path: join(screens, "open-shell-fallback.png") });
    await chooser.getByRole("option", { name: /Shell Cut/ }).dblclick();
    await page.waitForURL(/\/p\/[^/]+\/$/);
    await expect.poll(() => page.title()).toBe("Shell Cut · tulvolabs");
    await context.close();
  });

  test("a project another live editor holds asks first, each time, and opens only when told to", async () => {
    const folder = await madeProject("Held Cut");
    const lock = () =>
      writeFileSync(join(folder, ".editing"), JSON.stringify({ host: `${hostname()}-other`, pid: process.pid, at: new Date().toISOString() }));
    lock();
    const page = await projectsWindow();
    const held = page.getByRole("dialog", { name: "This project is open elsewhere" });
    for (const attempt of [1, 2]) {
      const chooser = await chooseFromElsewhere(page);
      await chooser.getByRole("option", { name: /Held Cut/ }).dblclick();
      await held.waitFor();
      expect(await held.textContent()).toContain("Two editors writing to one project overwrite each other’s work.");
      expect(await held.textContent()).toContain(`${hostname()}-other`);
      if (attempt === 1) {
        await page.screenshot({ path: join(screens, "open-held.png") });
        await held.getByRole("button", { name: "Leave it" }).click();
        await held.waitFor({ state: "detached" });
        expect(new URL(page.url()).pathname).toBe("/");
      }
    }
    await held.getByRole("button", { name: "Open anyway" }).click();
    await page.waitForURL(/\/p\/[^/]+\/$/);
    await page.getByRole("navigation", { name: "Pages" }).waitFor();
    await expect.poll(() => page.title()).toBe("Held Cut · tulvolabs");
    await page.context().close();
  });

  test("two projects of one name in two folders: the rows show their folders and each opens its own", async () => {
    // A Chinese name, drawn by the shipped face on a page in English.
    const name = "剪辑";
    const made: string[] = [];
    for (const folder of ["north", "south"]) {
      mkdirSync(join(elsewhere, folder), { recursive: true });
      made.push((await backend.api("POST", "/api/projects", { name, location: join(elsewhere, folder) })).id);
    }
    const page = await projectsWindow();
    const home = page.getByRole("region", { name: "Projects" });
    const row = (id: string) => home.locator(`[data-row="${id}"]`);
    await expect.poll(() => row(made[0]).textContent()).toContain("north");
    expect(await row(made[1]).textContent()).toContain("south");
    await expect
      .poll(() => page.evaluate(() => [...document.fonts].some((f) => f.family.includes("Noto Sans SC") && f.status === "loaded")))
      .toBe(true);
    await page.screenshot({ path: join(screens, "open-same-name.png") });

    for (const [id, folder] of [[made[0], "north"], [made[1], "south"]]) {
      await row(id).click();
      await page.waitForURL(`${backend.url}/p/${id}/`);
      await page.getByRole("navigation", { name: "Pages" }).waitFor();
      await page.getByRole("button", { name, exact: true }).click();
      const popup = page.getByRole("dialog", { name: "Projects" });
      expect(await popup.locator(`[data-row="${id}"]`).textContent()).toContain(folder);
      await popup.getByRole("button", { name: "All projects" }).click();
      await home.waitFor();
    }
    await page.context().close();
  });

  test("the new project sheet's Choose… picks the folder it goes in", async () => {
    const page = await projectsWindow();
    await page.getByRole("button", { name: "New project" }).click();
    const sheet = page.getByRole("dialog", { name: "New project" });
    await sheet.getByRole("button", { name: "Choose…" }).click();
    const chooser = page.getByRole("dialog", { name: "Where the project goes" });
    await expect.poll(() => pathOf(chooser)).toBe(join(backend.data, "projects"));
    await chooser.getByRole("button", { name: "Up a folder" }).click();
    await chooser.getByRole("option", { name: "elsewhere" }).click();
    await page.screenshot({ path: join(screens, "open-location.png") });
    await chooser.getByRole("button", { name: "Choose", exact: true }).click();
    await chooser.waitFor({ state: "detached" });
    expect(await sheet.textContent()).toContain(elsewhere);
    await page.screenshot({ path: join(screens, "open-new-project.png") });
    await sheet.getByRole("button", { name: "Create" }).click();
    await page.waitForURL(/\/p\/[^/]+\/$/);
    const made = await backend.api("GET", `/api/fs?path=${encodeURIComponent(elsewhere)}`);
    expect(made.entries.find((e: { name: string }) => e.name === "Untitled")).toMatchObject({ dir: true, project: true });
    await page.context().close();
  });
});
