// The Lite picture panel and timeline in chromium on a bare page that Vite
// serves, against the real backend: files dropped from the desktop, a
// reorder, trims at two zooms, the video's shape, and every language at two
// widths with nothing overflowing.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import type { ViteDevServer } from "vite";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { languages } from "../src/i18n/languages";
import { backend, browser, pageServer, screens, startSuite } from "./backend";
import { dragBy, film } from "./films";
import { expectPicture, recordStill } from "./picture";

startSuite("lite");

interface Clip {
  id: string;
  src: string;
  track: string;
  at: number;
  len: number;
}

let server: ViteDevServer;
let cut: string;
let empty: string;

beforeAll(async () => {
  server = await pageServer(["^/p/[^/]+/(api|cache)/", "/api/"]);
  cut = (await backend.api("POST", "/api/projects", { name: "Lite cut" })).id;
  empty = (await backend.api("POST", "/api/projects", { name: "Lite empty" })).id;
});
afterAll(async () => {
  await server?.close();
});

const q = (id: string) => `?project=${id}`;
async function timelineOf(id: string) {
  const tl = (await backend.api("GET", `/api/timelines${q(id)}`)).timelines[0].id as string;
  const read = await backend.api("GET", `/api/timelines/${tl}${q(id)}`);
  return { id: tl, ...(read.timeline as { w: number; h: number; fps: number; clips: Clip[] }) };
}
const mainClips = async (id: string) => (await timelineOf(id)).clips.filter((c) => c.track === "V1").sort((a, b) => a.at - b.at);
async function steps(id: string): Promise<number> {
  const tl = (await timelineOf(id)).id;
  return ((await backend.api("GET", `/api/timelines/${tl}/history${q(id)}`)).steps ?? []).length;
}

async function openPanels(project: string, { width = 1280, language }: { width?: number; language?: string } = {}): Promise<Page> {
  const page = await browser.newPage({ viewport: { width, height: 800 } });
  page.on("pageerror", (e) => console.error(e));
  const address = `${server.resolvedUrls!.local[0]}browser/lite-panels-page.html${q(project)}`;
  if (language) {
    await page.goto(address);
    await page.evaluate((code) => localStorage.setItem("tulvo-editor:language", JSON.stringify({ language: code })), language);
  }
  await page.goto(address);
  await page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
  await page.locator("[data-row=V1]").waitFor();
  return page;
}

const row = (page: Page) => page.locator("[data-row=V1]");
const clipBox = async (page: Page, id: string) => (await page.locator(`[data-clip="${id}"]`).boundingBox())!;

describe("the Lite timeline and picture", () => {
  test("two films dropped from the desktop land on V1 one after the other, and the picture replaces the start screen", async () => {
    const page = await openPanels(cut);
    const picture = page.getByRole("region", { name: "Picture" });
    await expect.poll(() => picture.getByRole("heading").textContent()).toBe("Start your video");
    expect(await page.getByText("Drag clips here, or click + on a clip").count()).toBe(1);

    const files = [film("long red", { colour: "red", seconds: 3 }), film("short blue", { colour: "blue", seconds: 2 })].map((path) => ({
      name: path.slice(path.lastIndexOf("/") + 1),
      bytes: readFileSync(path).toString("base64"),
    }));
    await row(page).evaluate((target, list) => {
      const data = new DataTransfer();
      for (const f of list) data.items.add(new File([Uint8Array.from(atob(f.bytes), (c) => c.charCodeAt(0))], f.name, { type: "video/mp4" }));
      const box = target.getBoundingClientRect();
      const at = { clientX: box.left + 40, clientY: box.top + box.height / 2, bubbles: true, cancelable: true, dataTransfer: data };
      target.dispatchEvent(new DragEvent("dragover", at));
      target.dispatchEvent(new DragEvent("drop", at));
    }, files);

    await expect.poll(async () => (await mainClips(cut)).length, { timeout: 60_000 }).toBe(2);
    const [first, second] = await mainClips(cut);
    const project = await backend.api("GET", `/api/project${q(cut)}`);
    const names = new Map(((project.sources ?? project.project.sources) as Array<{ id: string; name: string }>).map((s) => [s.id, s.name]));
    expect([names.get(first.src), names.get(second.src)]).toEqual(["long red", "short blue"]);
    expect([first.at, second.at]).toEqual([0, first.len]);
    expect(first.len).toBeGreaterThan(second.len);

    await expect.poll(() => page.locator("[data-clip]").count()).toBe(2);
    expect(await picture.getByRole("heading").count()).toBe(0);
    await expectPicture(picture, { project: cut, still: await recordStill(page) });
    await page.screenshot({ path: join(screens, "lite-panels-cut.png") });
    await page.close();
  }, 120_000);

  test("dragging the second clip before the first reorders them in one history step", async () => {
    const page = await openPanels(cut);
    const [first, second] = await mainClips(cut);
    await page.locator(`[data-clip="${second.id}"]`).waitFor();
    const before = await steps(cut);
    const from = await clipBox(page, second.id);
    const to = await clipBox(page, first.id);
    await dragBy(page, from.x + from.width / 2, from.y + from.height / 2, to.x + 4 - (from.x + from.width / 2));
    await expect.poll(async () => (await mainClips(cut)).map((c) => c.id)).toEqual([second.id, first.id]);
    expect(await steps(cut)).toBe(before + 1);
    await page.close();
  }, 60_000);

  test("a click that moves 3 px or less only selects, and Shift-click toggles without a drag", async () => {
    const page = await openPanels(cut);
    const [first, second] = await mainClips(cut);
    const pressed = async () => Promise.all([first, second].map((c) => page.locator(`[data-clip="${c.id}"]`).getAttribute("aria-pressed")));
    await page.locator(`[data-clip="${second.id}"]`).waitFor();
    const before = await steps(cut);
    const box = await clipBox(page, second.id);
    await dragBy(page, box.x + box.width / 2, box.y + box.height / 2, 3);
    await expect.poll(pressed).toEqual(["false", "true"]);
    const other = await clipBox(page, first.id);
    await page.keyboard.down("Shift");
    await dragBy(page, other.x + other.width / 2, other.y + other.height / 2, 60);
    await expect.poll(pressed).toEqual(["true", "true"]);
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.keyboard.up("Shift");
    await expect.poll(pressed).toEqual(["true", "false"]);
    await page.waitForTimeout(300);
    expect(await steps(cut)).toBe(before);
    expect((await mainClips(cut)).map((c) => [c.id, c.at, c.len])).toEqual([first, second].map((c) => [c.id, c.at, c.len]));
    await page.close();
  }, 60_000);

  test("a trim at either end changes the clip's length by the dragged frames at the zoom", async () => {
    const page = await openPanels(cut);
    await page.getByRole("button", { name: "Snapping" }).click();
    const [clip] = await mainClips(cut);
    await page.locator(`[data-clip="${clip.id}"]`).waitFor();
    const box = await clipBox(page, clip.id);
    const ppf = box.width / clip.len;
    await dragBy(page, box.x + box.width - 5, box.y + box.height / 2, -30);
    const tail = clip.len + Math.round(-30 / ppf);
    await expect.poll(async () => (await mainClips(cut))[0].len).toBe(tail);

    await page.getByRole("button", { name: "Zoom in" }).click();
    await page.getByRole("button", { name: "Zoom in" }).click();
    await expect.poll(async () => (await clipBox(page, clip.id)).width).toBeCloseTo(tail * ppf * 2.25, 0);
    const zoomed = await clipBox(page, clip.id);
    const near = zoomed.width / tail;
    await dragBy(page, zoomed.x + 5, zoomed.y + zoomed.height / 2, 40);
    await expect.poll(async () => (await mainClips(cut))[0].len).toBe(tail - Math.round(40 / near));
    expect((await mainClips(cut))[0].at).toBe(0);
    await page.close();
  }, 60_000);

  test("the shape select changes the project's frame", async () => {
    const page = await openPanels(cut);
    const shape = page.getByRole("combobox", { name: "The video’s shape" });
    await expect.poll(() => shape.textContent()).toContain("16:9");
    await shape.click();
    await page.getByRole("option", { name: "9:16" }).click();
    await expect.poll(async () => { const tl = await timelineOf(cut); return tl.w / tl.h; }).toBeCloseTo(9 / 16, 2);
    await expect.poll(() => shape.textContent()).toContain("9:16");
    // The stage's frame follows the new shape, the picture still shown inside it.
    await expectPicture(page.getByRole("region", { name: "Picture" }), { aspect: 9 / 16 });
    await page.close();
  }, 60_000);
});

// Everything in the two panels lies inside its panel, and no text is cut
// short; clip names may be, as a clip can be narrower than its name.
function overflows(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const out: string[] = [];
    for (const panel of document.querySelectorAll("section")) {
      const outer = panel.getBoundingClientRect();
      const scroller = panel.querySelector("[data-lite-timeline] > div:nth-of-type(2)");
      for (const el of panel.querySelectorAll<HTMLElement>("*")) {
        if (el.closest("[data-clip]") || (scroller && scroller.contains(el) && !el.closest("[data-ruler]"))) continue;
        const box = el.getBoundingClientRect();
        if (box.width === 0 || getComputedStyle(el).visibility === "hidden") continue;
        const what = `${el.tagName.toLowerCase()} "${(el.textContent ?? "").slice(0, 40)}"`;
        if (box.left < outer.left - 0.5 || box.right > outer.right + 0.5 || box.top < outer.top - 0.5 || box.bottom > outer.bottom + 0.5) out.push(`${what} outside its panel`);
        const text = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim() !== "");
        if (text && el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== "visible") out.push(`${what} cut short`);
      }
    }
    return out;
  });
}

describe("the Lite panels in every language", () => {
  test.each(languages.map((l) => l.code))("in %s at 1280 and 1920 wide nothing overflows", async (code) => {
    for (const width of [1280, 1920]) {
      for (const project of [empty, cut]) {
        const page = await openPanels(project, { width, language: code });
        await page.waitForTimeout(200);
        expect(await overflows(page), `${code} at ${width}, ${project === cut ? "the cut" : "the start screen"}`).toEqual([]);
        if (width === 1280 && project === empty) await page.screenshot({ path: join(screens, `lite-panels-empty-${code}.png`) });
        await page.close();
      }
    }
  }, 120_000);
});
