// The Deliver page's Hand off panel in chromium against the real backend:
// a row's Download link fetches the file under the timeline's name, and
// its button writes the file where the save chooser points.
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { backend, browser, startSuite } from "./backend";
import { projectWithFilm } from "./films";

startSuite();

const clipsOf = (otio: { tracks: { children: Array<{ children: Array<{ OTIO_SCHEMA: string }> }> } }) =>
  otio.tracks.children.flatMap((t) => t.children).filter((c) => c.OTIO_SCHEMA === "Clip.2").length;

describe("the Hand off panel in chromium", () => {
  test("downloads a timeline as OTIO and exports it as an EDL through the save chooser", async () => {
    const { id } = await projectWithFilm("Hand off", { seconds: 3 });
    const [tl] = (await backend.api("GET", `/api/timelines?project=${id}`)).timelines;

    const context = await browser.newContext({ viewport: { width: 1500, height: 900 }, acceptDownloads: true });
    const page = await context.newPage();
    page.on("pageerror", (e) => console.error(e));
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/p/${id}/`);
    await page.getByRole("navigation", { name: "Pages" }).getByRole("button", { name: "Deliver" }).click();
    const panel = page.getByRole("region", { name: "Hand off" });

    const row = panel.locator("div").filter({ has: page.getByRole("button", { name: /OpenTimelineIO/ }) }).last();
    const [download] = await Promise.all([page.waitForEvent("download"), row.getByRole("link", { name: "Download" }).click()]);
    expect(download.suggestedFilename()).toBe(`${tl.name}.otio`);
    const otio = JSON.parse(readFileSync(await download.path(), "utf8"));
    expect(otio.OTIO_SCHEMA).toBe("Timeline.1");
    expect(clipsOf(otio)).toBe(1);

    await panel.getByRole("button", { name: /EDL \(CMX 3600\)/ }).click();
    const chooser = page.getByRole("dialog", { name: "Hand off as EDL (CMX 3600)" });
    const name = await chooser.getByRole("textbox", { name: "Name" }).inputValue();
    expect(name).toBe(`${tl.name}.edl`);
    // The chooser may still be settling on its first folder: name one.
    const folder = mkdtempSync(join(tmpdir(), "tulvo-hand-off-"));
    const path = chooser.getByRole("textbox", { name: "Path" });
    await path.fill(folder);
    await path.press("Enter");
    await expect.poll(() => path.inputValue()).toBe(folder);
    await chooser.getByRole("button", { name: "Save", exact: true }).click();
    await page.getByText(`Saved ${name}`).waitFor();
    const edl = readFileSync(`${folder}/${name}`, "utf8");
    expect(edl).toMatch(/^TITLE: .+\nFCM: NON-DROP FRAME\n\n001 /);
    await context.close();
  });
});
