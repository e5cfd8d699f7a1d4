// The clip inspector in chromium against the real backend: an Opacity drag
// previewed in the viewer and written as one step, undone by Ctrl+Z on the
// slider, a length typed as a time code, every control reached by Tab, and
// its look in both themes.
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { backend, browser, screens, startSuite } from "./backend";
import { film, openEdit, viewerPixel } from "./films";

startSuite();

interface Clip {
  id: string;
  track: string;
  layer?: { opacity?: number };
  title?: unknown;
}

// A project with the red film on V1 from frame 0, and a title on V2 when asked.
async function madeProject(name: string, withTitle = false) {
  const made = await backend.api("POST", "/api/projects", { name });
  const q = `?project=${made.id}`;
  const queued: Array<{ id: string }> = await backend.api("POST", `/api/imports${q}`, { paths: [film(name, { colour: "red", seconds: 3, tone: 1000 })] });
  await expect
    .poll(async () => {
      const list: Array<{ id: string; status: string }> = await backend.api("GET", `/api/imports${q}`);
      return list.find((i) => i.id === queued[0].id)?.status;
    }, { timeout: 60_000, interval: 250 })
    .toBe("done");
  const project = await backend.api("GET", `/api/project${q}`);
  const source = (project.sources ?? project.project.sources)[0];
  const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
  const ops: unknown[] = [{ op: "overwrite", src: source.id, in: 0, len: 60, at: 0, v: "V1", a: "-" }];
  if (withTitle) ops.push({ op: "title", at: 0, len: 60, text: "Hello there", fade_in: 6, fade_out: 6 });
  const applied = await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops });
  expect(applied.status, JSON.stringify(applied)).toBe("ok");
  const read = async () => (await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline.clips as Clip[];
  const steps = async () => ((await backend.api("GET", `/api/timelines/${tl}/history${q}`)).steps ?? []).length as number;
  return { id: made.id as string, read, steps };
}


// The red of the timeline viewer's middle pixel.
const middleRed = async (page: Page): Promise<number> => (await viewerPixel(page))[0];

// The pane itself, not the dock's group of the same name (whose body is drawn elsewhere).
const inspector = (page: Page) => page.getByRole("region", { name: "Inspector" }).filter({ has: page.locator("h2") });

async function selectClip(page: Page, id: string): Promise<void> {
  await page.locator(`[data-clip="${id}"]`).click();
  await inspector(page).getByRole("heading", { level: 2 }).waitFor();
}

describe("the clip inspector in chromium", () => {
  test("an Opacity drag previews in the viewer, lands as one step at 0.5 and Ctrl+Z brings back 1", async () => {
    const p = await madeProject("Opacity");
    const clip = (await p.read()).find((c) => c.track === "V1")!;
    const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    const page = await context.newPage();
    page.on("pageerror", (e) => console.error(e));
    await openEdit(page, p.id);
    await selectClip(page, clip.id);
    await expect.poll(() => middleRed(page), { timeout: 15_000 }).toBeGreaterThan(200);
    const before = await p.steps();

    const opacity = inspector(page).getByRole("slider", { name: "Opacity" });
    await opacity.scrollIntoViewIfNeeded();
    const box = (await opacity.boundingBox())!;
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width - 4, y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.75, y, { steps: 4 });
    await page.mouse.move(box.x + box.width / 2, y, { steps: 4 });
    await expect.poll(() => opacity.inputValue()).toBe("0.5");
    // Held: the viewer shows the working value, the backend has nothing yet.
    await expect.poll(() => middleRed(page), { timeout: 10_000 }).toBeLessThan(170);
    expect(await middleRed(page)).toBeGreaterThan(90);
    expect(await p.steps()).toBe(before);
    await page.mouse.up();

    await expect.poll(async () => (await p.read()).find((c) => c.id === clip.id)?.layer?.opacity, { timeout: 10_000 }).toBe(0.5);
    await page.waitForTimeout(500);
    expect(await p.steps()).toBe(before + 1);

    // Undo works with the focus still on the slider.
    await opacity.focus();
    expect(await opacity.evaluate((e) => e === document.activeElement)).toBe(true);
    await page.keyboard.press("Control+z");
    await expect.poll(async () => (await p.read()).find((c) => c.id === clip.id)?.layer?.opacity ?? 1, { timeout: 10_000 }).toBe(1);
    await expect.poll(() => opacity.inputValue()).toBe("1");
    await expect.poll(() => middleRed(page), { timeout: 10_000 }).toBeGreaterThan(200);
    await context.close();
  });

  test("a duration typed as a time code trims the clip; one that is no time code says so and changes nothing", async () => {
    const p = await madeProject("Typed length");
    const clip = (await p.read()).find((c) => c.track === "V1")!;
    const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    const page = await context.newPage();
    await openEdit(page, p.id);
    await selectClip(page, clip.id);
    const length = async () => (await p.read()).find((c) => c.id === clip.id) as Clip & { len: number };
    const duration = inspector(page).getByRole("textbox", { name: "Duration" });
    const shown = await duration.inputValue();
    expect(shown).toMatch(/^00:00:02:\d\d$/);

    await duration.fill("2 seconds");
    await duration.press("Enter");
    await expect.poll(() => inspector(page).getByRole("alert").textContent()).toBe("“2 seconds” is not a time code. Type it as HH:MM:SS:FF.");
    await inspector(page).screenshot({ path: join(screens, "inspector-time-fault.png") });
    expect((await length()).len).toBe(60);

    await duration.fill("00:00:01:00");
    await duration.press("Enter");
    // One second: the timeline's rate in frames.
    await expect.poll(async () => (await length()).len, { timeout: 10_000 }).toBeLessThan(60);
    expect([24, 25, 30]).toContain((await length()).len);
    await expect.poll(() => duration.inputValue()).toBe("00:00:01:00");
    expect(await inspector(page).getByRole("alert").count()).toBe(0);
    await context.close();
  });

  test("Tab reaches every inspector control, each with a name", async () => {
    const p = await madeProject("Tabs");
    const clip = (await p.read()).find((c) => c.track === "V1")!;
    const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    const page = await context.newPage();
    await openEdit(page, p.id);
    await selectClip(page, clip.id);
    await inspector(page).getByRole("region", { name: "Effects" }).waitFor();
    const controls = await inspector(page).evaluate((root) => {
      const name = root.querySelector("h2")!;
      return [...root.querySelectorAll<HTMLElement>("button, input, textarea, select, [tabindex]")].filter(
        (e) => e.tabIndex >= 0 && !e.hasAttribute("disabled") && name.compareDocumentPosition(e) & Node.DOCUMENT_POSITION_FOLLOWING,
      ).length;
    });
    await inspector(page).getByRole("heading", { level: 2 }).click();
    const reached: Array<{ name: string; tag: string }> = [];
    for (let i = 0; i < controls + 5; i++) {
      await page.keyboard.press("Tab");
      const focused = await page.evaluate(() => {
        const e = document.activeElement as HTMLElement | null;
        if (!e || !e.closest('[role=region][aria-label="Inspector"]')) return undefined;
        const labelled = (e as HTMLInputElement).labels?.[0]?.textContent ?? "";
        const name = (e.getAttribute("aria-label") || labelled || e.textContent || "").trim();
        return { name, tag: e.tagName };
      });
      if (!focused) break;
      reached.push(focused);
    }
    expect(reached.length).toBe(controls);
    expect(reached.filter((r) => r.name === "")).toEqual([]);
    expect(reached.map((r) => r.name)).toEqual(expect.arrayContaining(["Opacity", "Fade in", "Speed", "Add an effect", "Ripple delete"]));
    await context.close();
  });

  test("a timeline's long list of checks shows a page of findings, and the rest as the pane scrolls to them", async () => {
    const p = await madeProject("Many findings");
    const q = `?project=${p.id}`;
    const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
    const src = (await p.read())[0] as Clip & { src: string };
    // Short clips a gap apart: a gap finding (and a flash frame) each.
    const ops = Array.from({ length: 160 }, (_, i) => ({ op: "overwrite", src: src.src, in: 0, len: 2, at: 100 + i * 4, v: "V1", a: "-" }));
    expect((await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops })).status).toBe("ok");
    const findings = (await backend.api("GET", `/api/timelines/${tl}/checks${q}`)).findings.length as number;
    expect(findings).toBeGreaterThan(250);
    const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    const page = await context.newPage();
    await openEdit(page, p.id);
    const checks = inspector(page).getByRole("region", { name: "Checks" }).getByRole("button");
    await expect.poll(() => checks.count()).toBe(100);
    // Scrolled to the end of the pane again and again, as a reader would.
    await expect
      .poll(async () => {
        await checks.last().scrollIntoViewIfNeeded();
        return checks.count();
      }, { timeout: 20_000 })
      .toBe(findings);
    await context.close();
  });

  test.each(["dark", "light"])("the inspector of a video clip and of a title in the %s theme", async (theme) => {
    const p = await madeProject(`Look ${theme}`, true);
    const clips = await p.read();
    // Tall enough for the whole inspector to show without scrolling.
    const context = await browser.newContext({ viewport: { width: 1920, height: 3200 } });
    await context.addInitScript((t) => localStorage.setItem("tulvo-editor:theme", JSON.stringify({ theme: t })), theme);
    const page = await context.newPage();
    await openEdit(page, p.id);
    await selectClip(page, clips.find((c) => c.track === "V1")!.id);
    await inspector(page).getByRole("region", { name: "Effects" }).waitFor();
    await inspector(page).screenshot({ path: join(screens, `inspector-clip-${theme}.png`) });
    await selectClip(page, clips.find((c) => c.title)!.id);
    await expect.poll(() => inspector(page).getByRole("heading", { level: 2 }).textContent()).toBe("Title");
    await inspector(page).getByRole("region", { name: "Style" }).waitFor();
    await expect.poll(() => inspector(page).getByRole("textbox", { name: "The title’s words" }).inputValue()).toBe("Hello there");
    await inspector(page).screenshot({ path: join(screens, `inspector-title-${theme}.png`) });
    await context.close();
  });
});
