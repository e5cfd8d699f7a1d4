// The History panel against the real backend: the steps it lists, going back
// to an earlier one, and the toast's undo that returns.
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { backend, browser, screens, startSuite } from "./backend";

startSuite();

describe("the History panel in chromium", () => {
  test("lists the steps newest first by You; going back and its undo return", async () => {
    const made = await backend.api("POST", "/api/projects", { name: "History" });
    const tl = (await backend.api("GET", `/api/timelines?project=${made.id}`)).timelines[0].id;
    const apply = (name: string, at: number) =>
      backend.api("POST", `/api/timelines/${tl}/apply?project=${made.id}`, { label: `Mark ${name}`, by: "you", ops: [{ op: "marker", at, name }] });
    await apply("one", 10);
    await apply("two", 20);
    const markers = async () =>
      ((await backend.api("GET", `/api/timelines/${tl}?project=${made.id}`)).timeline.markers ?? []).map((m: { name: string }) => m.name);
    expect(await markers()).toEqual(["one", "two"]);

    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/p/${made.id}/`);
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    await page.locator(".dv-tab", { hasText: "History" }).click();
    const panel = page.getByRole("region", { name: "History" });
    const steps = panel.getByRole("listitem");
    await expect.poll(() => steps.count(), { timeout: 10_000 }).toBeGreaterThanOrEqual(2);
    const labels = await steps.allTextContents();
    expect(labels[0]).toMatch(/^Mark twoYou · /);
    expect(labels[1]).toMatch(/^Mark oneYou · /);
    await page.screenshot({ path: join(screens, "history-1920.png") });

    await steps.nth(1).getByRole("button").click();
    const toast = page.locator(".notice").filter({ hasText: "Back to “Mark one”" });
    await toast.waitFor({ timeout: 10_000 });
    await expect.poll(markers).toEqual(["one"]);
    await expect.poll(() => steps.first().textContent()).toMatch(/^Go back to/);

    await toast.getByRole("button", { name: "Undo" }).click();
    await expect.poll(markers, { timeout: 10_000 }).toEqual(["one", "two"]);
    await context.close();
  });
});
