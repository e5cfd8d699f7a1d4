// The Color and Grade sections in chromium against the real backend: a Lift
// drag previewed in the viewer and written as one step, wheel keys written
// once after they pause, versions made on the backend, every control
// reached by Tab, and their look in both themes.
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { backend, browser, screens, startSuite } from "./backend";
import { projectWithFilm, viewerPixel } from "./films";

startSuite();

interface Clip {
  id: string;
  track: string;
  grade?: { lift?: number[] };
  versions?: Array<{ name: string }>;
  version?: string;
}

const madeProject = (name: string) => projectWithFilm<Clip>(name, { colour: "0x808080", seconds: 3 });

const inspector = (page: Page) => page.getByRole("region", { name: "Inspector" }).filter({ has: page.locator("h2") });

async function openClip(page: Page, project: string, clip: string): Promise<void> {
  await page.goto(`${backend.url}/?token=${backend.token}`);
  await page.goto(`${backend.url}/p/${project}/`);
  await page.getByRole("button", { name: "Edit", exact: true }).click();
  await page.locator(`[data-clip="${clip}"]`).click();
  await inspector(page).getByRole("region", { name: "Grade" }).waitFor();
}

async function session(name: string, viewport = { width: 1920, height: 1080 }) {
  const p = await madeProject(name);
  const clip = await p.clip();
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error(e));
  await openClip(page, p.id, clip.id);
  return { p, clip, context, page };
}

describe("the grade sections in chromium", () => {
  test("a Lift drag moves the viewer toward red and lands one set with the grade", async () => {
    const { p, context, page } = await session("Lift");
    await expect.poll(async () => (await viewerPixel(page))[0], { timeout: 15_000 }).toBeGreaterThan(100);
    const [red0, green0] = await viewerPixel(page);
    expect(Math.abs(red0 - green0)).toBeLessThan(6);
    const before = await p.steps();

    const pad = inspector(page).getByRole("slider", { name: "Lift", exact: true });
    await pad.scrollIntoViewIfNeeded();
    const box = (await pad.boundingBox())!;
    const x = box.x + box.width / 2;
    await page.mouse.move(x, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(x, box.y + box.height * 0.3, { steps: 3 });
    await page.mouse.move(x, box.y - 20, { steps: 3 });
    // Held: the viewer shows the working grade, the backend has nothing yet.
    await expect.poll(async () => { const [r, g] = await viewerPixel(page); return r - g; }, { timeout: 10_000 }).toBeGreaterThan(30);
    expect(await p.steps()).toBe(before);
    expect(await pad.getAttribute("aria-valuetext")).toBe("100% toward 0°");
    await page.mouse.up();

    await expect.poll(async () => (await p.clip()).grade?.lift?.[0] ?? 0, { timeout: 10_000 }).toBeCloseTo(0.3, 6);
    await page.waitForTimeout(700);
    expect(await p.steps()).toBe(before + 1);
    const [red, green] = await viewerPixel(page);
    expect(red - green).toBeGreaterThan(30);
    await context.close();
  });

  test("arrow keys on a wheel land once, 600 ms after the last key", async () => {
    const { p, context, page } = await session("Keys");
    const before = await p.steps();
    const pad = inspector(page).getByRole("slider", { name: "Gain", exact: true });
    await pad.focus();
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press("ArrowRight");
      await page.waitForTimeout(250);
    }
    const last = Date.now() - 250;
    expect(await pad.getAttribute("aria-valuetext")).toBe("15% toward 90°");
    expect(await p.steps()).toBe(before);
    await expect.poll(() => p.steps(), { timeout: 5_000, interval: 50 }).toBe(before + 1);
    expect(Date.now() - last).toBeGreaterThanOrEqual(550);
    await page.waitForTimeout(1000);
    expect(await p.steps()).toBe(before + 1);
    await context.close();
  });

  test("New version makes A and B and shows B", async () => {
    const { p, context, page } = await session("Versions");
    const versions = inspector(page).getByRole("region", { name: "Versions" });
    await expect.poll(() => versions.textContent()).toContain("One grade");
    await versions.getByRole("button", { name: "New version" }).click();
    await expect.poll(async () => (await p.clip()).versions?.map((v) => v.name), { timeout: 10_000 }).toEqual(["A", "B"]);
    expect((await p.clip()).version).toBe("B");
    await expect.poll(() => versions.getByRole("combobox", { name: "The version shown" }).textContent(), { timeout: 10_000 }).toContain("B");
    await context.close();
  });

  test("Tab reaches every control of the grade sections, each with a name", async () => {
    const { context, page } = await session("Tabs");
    const names = ["Color", "Grade", "Nodes", "Versions", "Gallery", "Masks"];
    const controls = await inspector(page).evaluate((root, sections) => {
      const inside = sections.map((s) => root.querySelector(`section[aria-label="${s}"]`)!);
      return inside.flatMap((sec) => [...sec.querySelectorAll<HTMLElement>("button, input, textarea, select, [tabindex]")])
        .filter((e) => e.tabIndex >= 0 && !e.hasAttribute("disabled")).length;
    }, names);
    await inspector(page).getByRole("heading", { name: "Color" }).click();
    const reached: string[] = [];
    for (let i = 0; i < controls + 40 && reached.length < controls; i++) {
      await page.keyboard.press("Tab");
      const focused = await page.evaluate((sections) => {
        const e = document.activeElement as HTMLElement | null;
        const sec = e?.closest("section")?.getAttribute("aria-label");
        if (!e || !sec || !sections.includes(sec)) return undefined;
        const labelled = (e as HTMLInputElement).labels?.[0]?.textContent ?? "";
        return (e.getAttribute("aria-label") || labelled || e.textContent || "").trim();
      }, names);
      if (focused !== undefined) reached.push(focused);
    }
    expect(reached.length).toBe(controls);
    expect(reached.filter((r) => r === "")).toEqual([]);
    expect(reached).toEqual(expect.arrayContaining(["Exposure", "Hue", "Lift", "Lift level", "Gain", "Master", "Blue", "Load a LUT…", "New version", "Add a node", "Rectangle"]));
    await context.close();
  });

  test.each([
    ["dark", (luma: number) => luma < 0.35],
    ["light", (luma: number) => luma > 0.65],
  ])("the Color and Grade sections in the %s theme, and a Gamma key moving only its wheel", async (theme, themed) => {
    const p = await madeProject(`Look ${theme}`);
    const clip = await p.clip();
    const context = await browser.newContext({ viewport: { width: 1920, height: 3600 } });
    await context.addInitScript((t) => localStorage.setItem("tulvo-editor:theme", JSON.stringify({ theme: t })), theme);
    const page = await context.newPage();
    await openClip(page, p.id, clip.id);
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
    const grade = inspector(page).getByRole("region", { name: "Grade" });
    const pad = grade.getByRole("slider", { name: "Gamma", exact: true });
    await pad.focus();
    const centred = await grade.screenshot();
    expect(await pad.getAttribute("aria-valuetext")).toBe("Centered");
    await page.keyboard.press("Shift+ArrowRight");
    expect(await pad.getAttribute("aria-valuetext")).toBe("20% toward 90°");
    // The Grade section first, to compare with the one before the key.
    const shots = [];
    for (const name of ["Grade", "Color"]) {
      const path = join(screens, `grade-${name.toLowerCase()}-${theme}.png`);
      shots.push(await inspector(page).getByRole("region", { name }).screenshot({ path }));
    }
    const facts = await pictureFacts(page, [centred, ...shots]);
    expect(facts.lumas.slice(1).map(themed), `mean lumas ${facts.lumas}`).toEqual([true, true]);
    // The key moved the Gamma wheel, and nothing beyond it and the few
    // pixels of the ring drawn round it.
    const region = (await grade.boundingBox())!;
    const wheel = (await pad.boundingBox())!;
    const [x, y, ring] = [wheel.x - region.x, wheel.y - region.y, 6];
    const changed = facts.changed;
    expect(changed, "the Grade section did not change").toBeDefined();
    expect(changed!.x0).toBeGreaterThanOrEqual(x - ring);
    expect(changed!.y0).toBeGreaterThanOrEqual(y - ring);
    expect(changed!.x1).toBeLessThanOrEqual(x + wheel.width + ring);
    expect(changed!.y1).toBeLessThanOrEqual(y + wheel.height + ring);
    await context.close();
  });
});

interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

// Decoded in the page: each picture's mean Rec.709 luma (0 to 1), and the box
// of the pixels in which the second differs from the first.
function pictureFacts(page: Page, pngs: Buffer[]): Promise<{ lumas: number[]; changed?: Box }> {
  return page.evaluate(async (list) => {
    const pictures = await Promise.all(
      list.map(async (b64) => {
        const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
        const g = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d")!;
        g.drawImage(bitmap, 0, 0);
        return g.getImageData(0, 0, bitmap.width, bitmap.height);
      }),
    );
    const lumas = pictures.map(({ data }) => {
      let sum = 0;
      for (let i = 0; i < data.length; i += 4) sum += 0.2126 * data[i] + 0.7152 * data[i + 1] + 0.0722 * data[i + 2];
      return sum / (data.length / 4) / 255;
    });
    const [p, q] = pictures;
    if (p.width !== q.width || p.height !== q.height) return { lumas, changed: { x0: 0, y0: 0, x1: q.width, y1: q.height } };
    let changed: Box | undefined;
    for (let y = 0; y < p.height; y++) {
      for (let x = 0; x < p.width; x++) {
        const i = (y * p.width + x) * 4;
        const d = Math.abs(p.data[i] - q.data[i]) + Math.abs(p.data[i + 1] - q.data[i + 1]) + Math.abs(p.data[i + 2] - q.data[i + 2]);
        if (d < 24) continue;
        changed = changed
          ? { x0: Math.min(changed.x0, x), y0: Math.min(changed.y0, y), x1: Math.max(changed.x1, x + 1), y1: Math.max(changed.y1, y + 1) }
          : { x0: x, y0: y, x1: x + 1, y1: y + 1 };
      }
    }
    return { lumas, changed };
  }, pngs.map((png) => png.toString("base64")));
}
