// A new user's first keys in chromium against the real backend: the app is
// in Lite, whose own page is not built, so the Pro pages on screen take the
// page keys, the player's keys and undo.
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { backend, browser, screens, startSuite } from "./backend";

startSuite("lite");

describe("the keys in Lite", () => {
  test("Shift+8 and Shift+4 change the page, Space plays and Ctrl+Z undoes", async () => {
    const made = await backend.api("POST", "/api/projects", { name: "First keys" });
    const q = `?project=${made.id}`;
    expect((await backend.api("GET", "/api/app")).mode).toBe("lite");
    const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
    const applied = await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { label: "Mark one", by: "you", ops: [{ op: "title", at: 0, len: 60, text: "Hello" }, { op: "marker", at: 10, name: "one" }] });
    expect(applied.status).toBe("ok");
    const markers = async () => ((await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline.markers ?? []).length as number;

    const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/p/${made.id}/`);
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    await page.locator(".page-layer[data-page=edit]:not([hidden])").waitFor();
    // The keys go to the page, not to the tab just clicked.
    await page.locator("body").click({ position: { x: 5, y: 890 } });

    await page.keyboard.press("Shift+Digit8");
    await page.locator(".page-layer[data-page=deliver]:not([hidden])").waitFor();
    await page.keyboard.press("Shift+Digit4");
    await page.locator(".page-layer[data-page=edit]:not([hidden])").waitFor();

    const viewer = page.getByRole("region", { name: "Timeline Viewer" });
    const play = viewer.getByRole("button", { name: /^(Play|Pause)$/ });
    const before = await play.getAttribute("aria-label");
    await page.keyboard.press("Space");
    await expect.poll(() => play.getAttribute("aria-label")).not.toBe(before);
    await page.keyboard.press("Space");
    await expect.poll(() => play.getAttribute("aria-label")).toBe(before);

    expect(await markers()).toBe(1);
    await page.keyboard.press("Control+z");
    await expect.poll(markers, { timeout: 10_000 }).toBe(0);
    await page.screenshot({ path: join(screens, "lite-first-keys.png") });
    await context.close();
  });
});
