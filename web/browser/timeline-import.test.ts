// Importing a timeline in chromium against the real backend: the pool's
// import menu asks the page's file chooser for the file, and the timeline
// read from it opens under a free name, or says what it could not find.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { backend, browser, screens, startSuite } from "./backend";
import { openEdit, projectWithFilm } from "./films";

startSuite();

interface Clip {
  track: string;
  src: string;
  at: number;
  len: number;
}

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const exactly = (text: string) => new RegExp(`^${escaped(text)}$`);

// A timeline file as the artist would pick it: the pool's menu, then the
// chooser walked to its folder.
async function importThrough(page: Page, folder: string, file: string): Promise<void> {
  await page.getByRole("region", { name: "Media Pool" }).filter({ has: page.getByRole("searchbox") })
    .getByRole("button", { name: "Import", exact: true }).click();
  await page.getByRole("menuitem", { name: "Import a timeline…" }).click();
  const chooser = page.getByRole("dialog", { name: "Import a timeline" });
  const field = chooser.getByRole("textbox", { name: "Path" });
  await field.fill(folder);
  await field.press("Enter");
  await chooser.getByRole("option", { name: new RegExp(escaped(file)) }).click();
  await chooser.getByRole("button", { name: "Open", exact: true }).click();
  await chooser.waitFor({ state: "hidden" });
}

// A toast with this title, and this line or none; news toasts last seconds,
// so both are matched at once.
const notice = (page: Page, title: string, line?: string) => {
  const told = page.locator(".notice").filter({ has: page.locator(".notice-title", { hasText: exactly(title) }) });
  return line === undefined ? told.filter({ hasNot: page.locator(".notice-line") })
    : told.filter({ has: page.locator(".notice-line", { hasText: exactly(line) }) });
};

// The top bar's timeline menu, which names the timeline on screen.
const timelineMenu = (page: Page, name: string) =>
  page.getByRole("button", { name, exact: true }).and(page.locator("[aria-haspopup=menu]"));

describe("importing a timeline in chromium", () => {
  test("a handed-off OTIO comes back as a new timeline, and an EDL of unknown reels tells what was not found", async () => {
    const { id } = await projectWithFilm("Round trip", { seconds: 3 });
    const q = `?project=${id}`;
    const [tl] = (await backend.api("GET", `/api/timelines${q}`)).timelines;
    const folder = join(backend.data, "handed");
    mkdirSync(folder, { recursive: true });
    const otio = await fetch(`${backend.url}/api/timelines/${tl.id}/otio${q}`, { headers: { Authorization: `Bearer ${backend.token}` } });
    expect(otio.status).toBe(200);
    // Named after the timeline, as its download is: the name and the file's are both taken.
    const file = `${tl.name}.otio`;
    writeFileSync(join(folder, file), await otio.text());
    writeFileSync(join(folder, "reels.edl"),
      "TITLE: Reels\nFCM: NON-DROP FRAME\n\n" +
      "001  GONE     V     C        01:00:00:00 01:00:01:00 01:00:00:00 01:00:01:00\n" +
      "002  LOST     V     C        01:00:00:00 01:00:01:00 01:00:01:00 01:00:02:00\n" +
      "003  GONE     V     C        01:00:00:00 01:00:01:00 01:00:02:00 01:00:03:00\n");

    const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
    const page = await context.newPage();
    page.on("pageerror", (e) => console.error(e));
    await openEdit(page, id);

    const again = `${tl.name} 2`;
    await importThrough(page, folder, file);
    await notice(page, again).waitFor();
    // The page opens what it read.
    await timelineMenu(page, again).waitFor();
    const list: Array<{ id: string; name: string }> = (await backend.api("GET", `/api/timelines${q}`)).timelines;
    const made = list.find((t) => t.name === again);
    expect(made, JSON.stringify(list)).toBeDefined();
    // The same cut: each clip of the same source, as long, at the same place.
    const cut = async (t: string) => ((await backend.api("GET", `/api/timelines/${t}${q}`)).timeline.clips as Clip[])
      .map((c) => [c.track, c.src, c.at, c.len]);
    expect(await cut(made!.id)).toEqual(await cut(tl.id));

    await importThrough(page, folder, "reels.edl");
    await notice(page, "Reels · 3 clips not found", "GONE, LOST").waitFor();
    await timelineMenu(page, "Reels").waitFor();
    await page.screenshot({ path: join(screens, "timeline-import.png") });
    await context.close();
  });
});
