// The inspector's Plug-ins section in chromium against the real backend and
// the OpenFX host with its test plug-ins: the machine's plug-ins listed, one
// added to a clip, its choice changed and the plug-in turned off, each an
// edit the backend keeps.
import { dirname, join } from "node:path";
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { browser, program, startSuite } from "./backend";
import { openEdit, projectWithFilm } from "./films";

// The build tree the backend comes from holds the host and its test bundles.
const tree = join(dirname(program), "../..");
process.env.TULVO_OFX_BIN = join(tree, "ofx/src/main/tulvo-ofx");
process.env.TULVO_OFX_PATH = join(tree, "ofx/test_plugins");

startSuite();

interface Clip {
  id: string;
  track: string;
  ofx?: Array<{ plugin: string; params?: Record<string, unknown>; off?: boolean }>;
}

const madeProject = (name: string) => projectWithFilm<Clip>(name, { colour: "red", seconds: 3 });

// The pane itself, not the dock's group of the same name.
const inspector = (page: Page) => page.getByRole("region", { name: "Inspector" }).filter({ has: page.locator("h2") });

describe("the inspector's Plug-ins section in chromium", () => {
  test("lists the machine's plug-ins, adds one to a clip, changes its choice and turns it off", async () => {
    const p = await madeProject("Plugged");
    const id = (await p.clip()).id;
    const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    const page = await context.newPage();
    page.on("pageerror", (e) => console.error(e));
    await openEdit(page, p.id);
    await page.locator(`[data-clip="${id}"]`).click();
    await inspector(page).getByRole("heading", { level: 2 }).waitFor();

    const add = inspector(page).getByRole("button", { name: "Add a plug-in" });
    await add.scrollIntoViewIfNeeded();
    await expect.poll(() => add.isEnabled(), { timeout: 20_000 }).toBe(true);
    await add.click();
    await page.getByRole("menuitem", { name: /Invert/ }).click();
    await expect.poll(async () => (await p.clip()).ofx?.map((o) => o.plugin), { timeout: 10_000 }).toEqual(["test.invert"]);

    const card = inspector(page).getByRole("group", { name: /Invert/ });
    await card.waitFor();
    await card.getByRole("combobox", { name: "mode" }).click();
    await page.getByRole("option", { name: "Gaussian" }).click();
    await expect.poll(async () => (await p.clip()).ofx?.[0].params?.mode, { timeout: 10_000 }).toBe(1);

    await card.getByRole("button", { name: "On", pressed: true }).click();
    await expect.poll(async () => (await p.clip()).ofx?.[0].off, { timeout: 10_000 }).toBe(true);
    await context.close();
  });
});
