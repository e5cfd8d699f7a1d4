// First-use hints in chromium against the real backend: the first clips on
// an empty timeline show the clip hint once; closed, it never comes back,
// not after a reload either, because the backend keeps it as seen.
import { describe, expect, test } from "vitest";
import { backend, browser, startSuite } from "./backend";
import { film, openEdit } from "./films";

startSuite();

describe("first-use hints", () => {
  test("the clip hint shows once for the first clips and never again", async () => {
    const made = await backend.api("POST", "/api/projects", { name: "Hints" });
    const q = `?project=${made.id}`;
    const queued = await backend.api("POST", `/api/imports${q}`, { paths: [film("hints", { colour: "blue", seconds: 2 })] });
    await expect
      .poll(async () => (await backend.api("GET", `/api/imports${q}`)).find((i: { id: string }) => i.id === queued[0].id)?.status, { timeout: 60_000 })
      .toBe("done");
    const project = await backend.api("GET", `/api/project${q}`);
    const src = project.project.sources[0].id;
    const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
    const lay = () => backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops: [{ op: "overwrite", src, in: 0, len: 25, at: 0, v: "V1", a: "-" }] });

    const context = await browser.newContext({ viewport: { width: 1400, height: 860 } });
    const page = await context.newPage();
    await openEdit(page, made.id, { clips: false });
    await lay();
    const bubble = page.locator("[data-hint-shown=clip]");
    await bubble.waitFor();
    expect(await bubble.textContent()).toContain("plays it,");
    expect(await bubble.locator("kbd").count()).toBe(2);
    await bubble.getByRole("button", { name: "Close" }).click();
    await bubble.waitFor({ state: "detached" });
    expect((await backend.api("GET", "/api/app")).hints_seen).toContain("clip");

    // Emptied and filled again, after a reload: nothing.
    const clips = (await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline.clips.map((c: { id: string }) => c.id);
    await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops: clips.map((id: string) => ({ op: "delete", id })) });
    await page.reload();
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    await lay();
    await page.getByRole("region", { name: "Timeline" }).locator("[data-clip]").first().waitFor();
    await page.waitForTimeout(500);
    expect(await page.locator("[data-hint-shown]").count()).toBe(0);
    await context.close();
  });
});
