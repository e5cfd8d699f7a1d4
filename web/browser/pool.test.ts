// The Media Pool in chromium against the real backend: media imported by
// the page's file chooser and by upload, told in toasts, shown as cards
// with their posters, dragged onto V1, and removed with Delete.
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import type { Locator, Page } from "playwright-core";
import { backend, browser, screens, startSuite } from "./backend";

startSuite();

interface Source {
  id: string;
  name: string;
  frames: number;
  fps: number;
  media: Array<{ url: string }>;
}

interface Clip {
  id: string;
  track: string;
  src: string;
  at: number;
  len: number;
  link?: string;
}

// A 3-second H.264 film with a tone, 25 frames a second.
function film(folder: string, name: string, hz: number): string {
  mkdirSync(folder, { recursive: true });
  const path = join(folder, name);
  execFileSync("ffmpeg", ["-v", "error", "-y", "-nostdin",
    "-f", "lavfi", "-i", `testsrc2=size=320x180:rate=25:duration=3`,
    "-f", "lavfi", "-i", `sine=frequency=${hz}:duration=3`,
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path]);
  return path;
}

async function until<T>(read: () => Promise<T>, ok: (value: T) => boolean, what: string, ms = 60_000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const value = await read();
    if (ok(value)) return value;
    if (Date.now() > end) throw new Error(`waited too long for ${what}`);
    await new Promise((done) => setTimeout(done, 200));
  }
}

async function projectPage(name: string, theme = "dark") {
  const made = await backend.api("POST", "/api/projects", { name });
  const q = `?project=${made.id}`;
  const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
  const page = await context.newPage();
  await page.goto(`${backend.url}/?token=${backend.token}`);
  await page.evaluate((t) => localStorage.setItem("tulvo-editor:theme", JSON.stringify({ theme: t })), theme);
  await page.goto(`${backend.url}/p/${made.id}/`);
  await page.getByRole("button", { name: "Edit", exact: true }).click();
  const pool = poolOf(page);
  await pool.waitFor();
  const sources = async () => {
    const p = await backend.api("GET", `/api/project${q}`);
    return (p.sources ?? p.project?.sources ?? []) as Source[];
  };
  const ready = () => until(sources, (list) => list.length > 0 && list.every((s) => s.frames > 0 && s.media.length > 0), "the imports");
  const timeline = async () => {
    const id = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id as string;
    return (await backend.api("GET", `/api/timelines/${id}${q}`)).timeline as { id: string; fps: number; clips: Clip[] };
  };
  return { id: made.id as string, q, page, pool, sources, ready, timeline };
}

// The panel's body; the dock's group around it bears the same name.
const poolOf = (page: Page) => page.getByRole("region", { name: "Media Pool" }).filter({ has: page.getByRole("searchbox") });

const notice = (page: Page, title: string) => page.locator(".notice").filter({ hasText: title }).first();

async function importMenu(page: Page, item: string): Promise<void> {
  await poolOf(page).getByRole("button", { name: "Import", exact: true }).click();
  await page.getByRole("menuitem", { name: item }).click();
}

// The card's dragstart fills a data transfer that the element under the
// point then gets in dragenter, dragover and drop.
async function dragCard(card: Locator, x: number, y: number): Promise<void> {
  await card.evaluate((el, [px, py]) => {
    const data = new DataTransfer();
    el.dispatchEvent(new DragEvent("dragstart", { bubbles: true, cancelable: true, dataTransfer: data }));
    const under = document.elementFromPoint(px, py)!;
    const at = { bubbles: true, cancelable: true, dataTransfer: data, clientX: px, clientY: py };
    for (const type of ["dragenter", "dragover", "drop"]) under.dispatchEvent(new DragEvent(type, at));
    el.dispatchEvent(new DragEvent("dragend", { bubbles: true, dataTransfer: data }));
  }, [x, y]);
}

// Whether the card's poster picture loads.
const posterLoads = (page: Page, name: string) =>
  page.getByRole("button", { name, exact: true }).locator("span").first().evaluate(async (thumb) => {
    const url = getComputedStyle(thumb).backgroundImage.replace(/^url\("?|"?\)$/g, "");
    const picture = new Image();
    picture.src = url;
    await picture.decode().catch(() => undefined);
    return picture.naturalWidth > 0;
  });

describe("the media pool in chromium", () => {
  test("imports by the file chooser and by upload, each told and shown as a card with its poster; a same-named upload keeps both", async () => {
    const media = join(backend.data, "media");
    film(media, "tone.mp4", 1000);
    const p = await projectPage("Pool imports");
    const { page, pool } = p;
    await expect.poll(() => pool.textContent()).toContain("No clips yet. Drop them anywhere on the window.");

    await page.evaluate((folder) => localStorage.setItem("tulvo-editor:picker", folder), media);
    await importMenu(page, "Import media…");
    const chooser = page.getByRole("dialog", { name: "Import media" });
    await chooser.getByRole("option", { name: /tone\.mp4/ }).click();
    await chooser.getByRole("button", { name: "Open", exact: true }).click();
    await notice(page, "Importing tone.mp4").waitFor();
    await notice(page, "1 clip is in").waitFor({ timeout: 60_000 });

    const tone = (await p.ready())[0].name;
    const card = pool.getByRole("button", { name: tone, exact: true });
    await card.waitFor();
    expect(await card.getAttribute("title")).toMatch(/^Clip · 320×180 · 25 fps · 0:03 · \d channels?(\n|$)/);
    expect(await card.textContent()).toContain("00:00:03:00");
    await expect.poll(() => posterLoads(page, tone), { timeout: 30_000 }).toBe(true);

    // Two uploads of different files under one name: the second is saved beside the first.
    const beeps = [film(join(backend.data, "a"), "beep.mp4", 440), film(join(backend.data, "b"), "beep.mp4", 880)];
    for (const [n, path] of beeps.entries()) {
      const chosen = page.waitForEvent("filechooser");
      await importMenu(page, "Upload from this computer…");
      await (await chosen).setFiles(path);
      await notice(page, "Importing beep.mp4").waitFor();
      await expect.poll(() => page.locator(".notice").filter({ hasText: "1 clip is in" }).count(), { timeout: 60_000 }).toBeGreaterThan(0);
      await until(p.sources, (list) => list.length === n + 2 && list.every((s) => s.frames > 0), "the upload");
    }
    const uploaded = (await p.ready()).filter((s) => s.name.startsWith("beep"));
    expect(new Set(uploaded.map((s) => s.media[0].url)).size).toBe(2);
    await expect.poll(() => pool.getByRole("button", { name: /^beep/ }).count()).toBe(2);
    await page.context().close();
  });

  test("a card dragged onto V1 places the source with its sound at the drop frame; Delete on a focused card removes it with Undo", async () => {
    const media = join(backend.data, "drag");
    const p = await projectPage("Pool drags");
    await backend.api("POST", `/api/imports${p.q}`, { paths: [film(media, "first.mp4", 1000), film(media, "second.mp4", 1000)] });
    const sources = await until(p.ready, (list) => list.length === 2, "the imports");
    const first = sources.find((s) => s.name.startsWith("first"))!;
    const second = sources.find((s) => s.name.startsWith("second"))!;
    let tl = await p.timeline();
    await backend.api("POST", `/api/timelines/${tl.id}/apply${p.q}`, {
      by: "you", ops: [{ op: "overwrite", src: first.id, in: 0, len: 50, at: 0, v: "V1", a: "A1" }],
    });
    const { page, pool } = p;
    const placed = (await p.timeline()).clips.find((c) => c.track === "V1")!;
    const drawn = page.locator(`[data-clip="${placed.id}"]`);
    await drawn.waitFor();
    const box = (await drawn.boundingBox())!;
    const ppf = box.width / 50;
    const frame = 30;

    const card = pool.getByRole("button", { name: second.name, exact: true });
    // Headless chromium ends a pointer-made drag at once; the drag's events
    // carry the card's own payload to the point on V1.
    await dragCard(card, box.x + frame * ppf, box.y + box.height / 2);
    tl = await until(p.timeline, (t) => t.clips.some((c) => c.src === second.id), "the drop", 20_000);
    const dropped = tl.clips.filter((c) => c.src === second.id);
    const length = Math.floor((second.frames / second.fps) * tl.fps + 1e-9);
    expect(dropped.map((c) => c.track).sort()).toEqual(["A1", "V1"]);
    for (const c of dropped) {
      expect(Math.abs(c.at - frame)).toBeLessThanOrEqual(1);
      expect(c.len).toBe(length);
    }
    expect(dropped[0].link).toBeTruthy();
    expect(dropped[0].link).toBe(dropped[1].link);

    await card.focus();
    await page.keyboard.press("Control+Delete");
    await page.waitForTimeout(300);
    expect((await p.sources()).length).toBe(2);
    await page.keyboard.press("Delete");
    const removed = notice(page, `Removed ${second.name} and its 2 clips on the timeline`);
    await removed.waitFor();
    await until(p.sources, (list) => list.length === 1, "the removal");
    expect((await p.timeline()).clips.filter((c) => c.src === second.id)).toEqual([]);
    await removed.getByRole("button", { name: "Undo" }).click();
    await until(p.sources, (list) => list.length === 2, "the undo");
    expect((await p.timeline()).clips.filter((c) => c.src === second.id)).toHaveLength(2);
    await page.context().close();
  });

  test("Tab reaches the import menu and the cards, each with a name; the pool in both themes", async () => {
    const media = join(backend.data, "looks");
    const made = await projectPage("Pool looks");
    await backend.api("POST", `/api/imports${made.q}`, {
      paths: [film(media, "harbour.mp4", 500), film(media, "pier walk.mp4", 700), film(media, "gulls.mp4", 900)],
    });
    const names = (await until(made.ready, (list) => list.length === 3, "the imports")).map((x) => x.name);
    await made.page.context().close();

    for (const theme of ["dark", "light"]) {
      const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
      const page = await context.newPage();
      await page.goto(`${backend.url}/?token=${backend.token}`);
      await page.evaluate((t) => localStorage.setItem("tulvo-editor:theme", JSON.stringify({ theme: t })), theme);
      await page.goto(`${backend.url}/p/${made.id}/`);
      const pool = poolOf(page);
      await pool.getByRole("button", { name: /^gulls/ }).waitFor();
      for (const name of names) {
        await expect.poll(() => posterLoads(page, name), { timeout: 30_000 }).toBe(true);
      }

      if (theme === "dark") {
        const reached = new Set<string>();
        await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
        const wanted = ["Import", ...names];
        for (let i = 0; i < 150 && !wanted.every((w) => reached.has(w)); i++) {
          await page.keyboard.press("Tab");
          const named = await page.evaluate(() => {
            const el = document.activeElement as HTMLElement | null;
            if (!el?.closest('[role="region"][aria-label="Media Pool"]')) return "";
            return el.getAttribute("aria-label") ?? "";
          });
          if (named) reached.add(named);
        }
        expect([...reached]).toEqual(expect.arrayContaining(wanted));
      }
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
      await page.mouse.move(700, 300);
      await page.screenshot({ path: join(screens, `pool-${theme}.png`) });
      await pool.screenshot({ path: join(screens, `pool-panel-${theme}.png`) });
      await context.close();
    }
  });
});
