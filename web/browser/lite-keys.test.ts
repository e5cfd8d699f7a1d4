// A new user's first keys in chromium against the real backend: the app is
// in Lite, whose page and keys are its own.
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { backend, browser, screens, startSuite } from "./backend";
import { expectPicture, recordStill } from "./picture";

startSuite("lite");

describe("the keys in Lite", () => {
  test("the Lite page shows, not the Pro pages; M, Shift+M, Ctrl+Z, Space, L, K and Delete act, Ctrl+N and the Pro page keys do not", async () => {
    const made = await backend.api("POST", "/api/projects", { name: "First keys" });
    const q = `?project=${made.id}`;
    expect((await backend.api("GET", "/api/app")).mode).toBe("lite");
    const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
    const applied = await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { label: "Words", by: "you", ops: [{ op: "title", at: 0, len: 60, text: "Hello" }] });
    expect(applied.status).toBe("ok");
    const markers = async () => ((await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline.markers ?? []) as Array<{ name: string; color: string; agent?: boolean }>;
    const timelines = async () => (await backend.api("GET", `/api/timelines${q}`)).timelines.length as number;

    const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/p/${made.id}/`);
    const lite = page.locator("[data-lite-page]");
    await lite.waitFor();
    for (const name of ["Add", "Picture", "Timeline"]) expect(await lite.getByRole("region", { name, exact: true }).count()).toBe(1);
    expect(await page.locator(".page-layer").count()).toBe(0);
    const bar = page.locator('[data-block="top"]');
    expect(await bar.getByRole("button", { name: "Edit", exact: true }).count()).toBe(0);
    await expect.poll(() => bar.getByRole("button", { name: "Export", exact: true }).isEnabled()).toBe(true);
    await page.locator("body").click({ position: { x: 700, y: 5 } });

    await page.keyboard.press("m");
    await expect.poll(async () => (await markers()).map((m) => m.name)).toEqual(["Marker 1"]);
    await page.keyboard.press("Shift+M");
    await expect.poll(async () => (await markers()).length).toBe(2);
    expect((await markers())[1]).toMatchObject({ name: "For the agent", color: "yellow", agent: true });
    await page.keyboard.press("Control+z");
    await expect.poll(async () => (await markers()).length, { timeout: 10_000 }).toBe(1);

    // Space plays and stops the picture; L plays, K stops.
    const playing = () =>
      page.evaluate(() => (window as unknown as { __tulvo: { players: { record?: { playing: boolean } } } }).__tulvo.players.record?.playing);
    await page.keyboard.press("Space");
    await expect.poll(playing).toBe(true);
    await page.keyboard.press("Space");
    await expect.poll(playing).toBe(false);
    await page.keyboard.press("l");
    await expect.poll(playing).toBe(true);
    await page.keyboard.press("k");
    await expect.poll(playing).toBe(false);

    // Delete takes the selected clip away.
    const clips = async () => ((await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline.clips ?? []).length as number;
    await lite.getByRole("region", { name: "Timeline", exact: true }).locator("[data-clip]").first().click();
    await page.keyboard.press("Delete");
    await expect.poll(clips).toBe(0);
    await page.keyboard.press("Control+z");
    await expect.poll(clips).toBe(1);
    await page.locator("body").click({ position: { x: 700, y: 5 } });

    await page.keyboard.press("Control+n");
    await page.getByText("Lite shows one timeline").waitFor();
    await page.keyboard.press("Shift+Digit8");
    await page.waitForTimeout(300);
    expect(await timelines()).toBe(1);
    expect(await page.locator(".page-layer").count()).toBe(0);

    // The chat column's choice outlives a reload.
    const chat = lite.locator(':scope > section[aria-label="Chat"]');
    const shown = (await chat.count()) === 1;
    await page.keyboard.press("Control+Shift+K");
    await expect.poll(() => chat.count()).toBe(shown ? 0 : 1);
    await page.reload();
    await lite.waitFor();
    await page.waitForTimeout(300);
    expect(await chat.count()).toBe(shown ? 0 : 1);
    await expectPicture(lite.getByRole("region", { name: "Picture", exact: true }), { project: made.id, still: await recordStill(page) });
    await page.screenshot({ path: join(screens, "lite-first-keys.png") });
    await context.close();
  });
});
