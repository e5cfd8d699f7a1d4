// The Media page in chromium against the real backend: the bins list, the
// clip grid found by its find field, a clip picked showing in the compact
// viewer and in Clip Info with the shot changes the import found, and every
// panel inside its width at 1280 and 1920 in each language.
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { beforeAll, describe, expect, test } from "vitest";
import { languages } from "../src/i18n/languages";
import { backend, browser, screens, startSuite, until } from "./backend";
import { film, viewerPixel } from "./films";
import { expectPicture, sourceStill, viewerIn } from "./picture";

startSuite();

interface Source {
  id: string;
  name: string;
  frames: number;
  channels?: number;
  index: { cuts?: number[] };
}

// Red, blue and green for a second each over a tone: two shot changes.
function threeShots(name: string): string {
  const path = join(backend.data, `${name}.mp4`);
  const shots = ["red", "blue", "green"].map((c, i) => `color=c=${c}:size=320x180:rate=25:duration=1[s${i}]`).join(";");
  execFileSync("ffmpeg", ["-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", `${shots};[s0][s1][s2]concat=n=3:v=1:a=0[out0]`,
    "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
    "-c:a", "aac", "-shortest", path]);
  return path;
}

let project: string;
let shots: Source;
let sources: Source[];

beforeAll(async () => {
  const made = await backend.api("POST", "/api/projects", { name: "Media page" });
  project = made.id;
  const q = `?project=${project}`;
  const queued: Array<{ id: string }> = await backend.api("POST", `/api/imports${q}`, { paths: [threeShots("three shots"), film("pattern", { seconds: 2 })] });
  const statuses = async () => {
    const list: Array<{ id: string; status: string }> = await backend.api("GET", `/api/imports${q}`);
    return queued.map((i) => list.find((l) => l.id === i.id)?.status);
  };
  await until(statuses, (all) => all.every((status) => status === "done"), "the imports");
  const readSources = async () => {
    const read = await backend.api("GET", `/api/project${q}`);
    return (read.sources ?? read.project.sources) as Source[];
  };
  shots = (await readSources()).find((s) => s.name.startsWith("three shots"))!;
  // Words said, read from a subtitle file.
  const srt = join(backend.data, "three shots.srt");
  writeFileSync(srt, "1\n00:00:01,000 --> 00:00:02,000\nMeet me by the lighthouse\n");
  const read = await backend.api("POST", `/api/ops/media.subtitles${q}`, { src: shots.id, path: srt });
  expect(read.status, JSON.stringify(read)).toBe("ok");
  // A compound clip of the shots lands in a bin of its own.
  const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
  const laid = await backend.api("POST", `/api/timelines/${tl}/apply${q}`, {
    by: "you", ops: [{ op: "overwrite", src: shots.id, in: 0, len: 50, at: 0, v: "V1", a: "-" }],
  });
  expect(laid.status, JSON.stringify(laid)).toBe("ok");
  const nested = await backend.api("POST", `/api/ops/timeline.compound${q}`, { from: 0, to: 50, name: "Opening" });
  expect(nested.status, JSON.stringify(nested)).toBe("ok");
  sources = await readSources();
}, 120_000);

async function mediaPage(width: number, language = "en-US"): Promise<Page> {
  const context = await browser.newContext({ viewport: { width, height: 900 } });
  const page = await context.newPage();
  await page.goto(`${backend.url}/?token=${backend.token}`);
  await page.evaluate((l) => {
    localStorage.setItem("tulvo-editor:language", JSON.stringify({ language: l }));
    localStorage.setItem("tulvo-editor:page", "media");
  }, language);
  await page.goto(`${backend.url}/p/${project}/`);
  await page.locator("[class*=mgrid] button").first().waitFor();
  return page;
}

const clips = (page: Page) => page.getByRole("region", { name: "Clips" }).filter({ has: page.getByRole("searchbox") });
const info = (page: Page) => page.getByRole("region", { name: "Clip Info" }).filter({ has: page.locator("p, h2") });
const cardNames = (page: Page) => clips(page).locator("[class*=mgrid] > button").evaluateAll((cards) => cards.map((c) => c.getAttribute("aria-label")));

describe("the media page", () => {
  test("lists the bins, finds clips within the chosen bin, and shows a picked clip in the viewer and Clip Info", async () => {
    expect(shots.index.cuts?.length, "the import found the shot changes").toBe(2);
    const page = await mediaPage(1600);
    const bins = page.getByRole("navigation", { name: "Bins" });
    const binRows = await bins.getByRole("button").allInnerTexts();
    expect(binRows.map((t) => t.replace(/\s+/g, " "))).toEqual(["All clips 3", "Media 2", "Compound clips 1"]);
    expect((await cardNames(page)).sort()).toEqual(sources.map((x) => x.name).sort());
    await expect.poll(() => clips(page).getByText("3 clips").count()).toBe(1);

    await clips(page).getByRole("searchbox").fill("lighthouse");
    await expect.poll(() => cardNames(page)).toEqual([shots.name]);
    await clips(page).getByRole("searchbox").fill("SHOTS");
    await expect.poll(() => cardNames(page)).toEqual([shots.name]);
    await clips(page).getByText("1 clip", { exact: true }).waitFor();
    await bins.getByRole("button", { name: /Compound/ }).click();
    await expect.poll(() => cardNames(page)).toEqual([]);
    expect(await clips(page).getByRole("searchbox").inputValue()).toBe("SHOTS");
    await clips(page).getByText("0 clips", { exact: true }).waitFor();
    await bins.getByRole("button", { name: /Media/ }).click();
    await expect.poll(() => cardNames(page)).toEqual([shots.name]);
    await info(page).getByText("Pick a clip to see it and what is known of it.").waitFor();
    await clips(page).getByRole("button", { name: shots.name }).click();
    await info(page).getByRole("heading", { name: shots.name }).waitFor();
    const facts = await info(page).locator("dt").evaluateAll((terms) => Object.fromEntries(terms.map((t) => [t.textContent, t.nextElementSibling?.textContent])));
    expect(facts).toMatchObject({ "Shot changes": "2", Duration: "00:00:03:00", Frame: "320 × 180", "Frame rate": "25 fps", Codec: expect.stringMatching(/^h264/) });
    const n = shots.channels;
    expect(facts.Sound).toBe(n ? `${n} channel${n === 1 ? "" : "s"}` : "Yes");
    // A camera's input colour chosen is kept on the source and shown as chosen.
    const inputs: Array<{ id: string; label: string; maker?: string }> = (await backend.api("GET", `/api/colour/inputs?project=${project}`)).inputs;
    const camera = inputs.find((i) => i.maker)!;
    await info(page).getByRole("combobox", { name: "Shot in" }).click();
    await page.getByRole("option", { name: camera.label, exact: true }).click();
    await expect.poll(async () => {
      const read = await backend.api("GET", `/api/project?project=${project}`);
      return ((read.sources ?? read.project.sources) as Array<Source & { colour?: string }>).find((x) => x.id === shots.id)?.colour;
    }).toBe(camera.id);
    await expect.poll(() => info(page).getByRole("combobox", { name: "Shot in" }).textContent()).toContain(camera.label);
    await info(page).getByRole("button", { name: "Find highlights" }).waitFor();
    expect(await info(page).locator("ol li").allInnerTexts()).toEqual([expect.stringMatching(/^00:00:01:00\s+Meet me by the lighthouse$/)]);
    await info(page).getByRole("button", { name: "Show in folder" }).waitFor();
    await info(page).getByRole("button", { name: "Find highlights" }).click();
    await info(page).getByRole("button", { name: /^\d\d:\d\d:\d\d:\d\d/ }).first().waitFor({ timeout: 30_000 });

    await page.getByRole("region", { name: "Source" }).getByText(`Source · ${shots.name}`).waitFor();
    await expect.poll(async () => {
      const [r, g, b] = await viewerPixel(page, '[role=region][aria-label="Source"]');
      return r > 200 && g < 60 && b < 60;
    }, { timeout: 15_000 }).toBe(true);
    await expectPicture(page.getByRole("region", { name: "Source" }), { project, still: await sourceStill(page) });
    await page.screenshot({ path: join(screens, "media-page.png") });
    await page.close();
  }, 90_000);
});

describe("a double click on a clip", () => {
  test("opens the Edit page first visited in a narrow window with the clip in its source viewer", async () => {
    const page = await mediaPage(1400);
    await clips(page).getByRole("button", { name: shots.name }).dblclick();
    await page.locator('.page-layer[data-page="edit"]:not([hidden])').getByText(`Source · ${shots.name}`).waitFor();
    await expect.poll(async () => {
      const [r, g, b] = await viewerPixel(page, '[data-page="edit"] [role=region][aria-label="Source"]');
      return r > 200 && g < 60 && b < 60;
    }, { timeout: 15_000 }).toBe(true);
    await page.close();
  }, 60_000);
});

// Everything in the four panels lies within its panel's width, nothing in
// them scrolls sideways, and no text runs past its box but into an ellipsis.
function overflows(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    // The dock's bodies of the Bins, Clips, Viewer and Clip Info panels.
    const roots = [...document.querySelectorAll<HTMLElement>(".dock-body")].filter(
      (r) => r.getBoundingClientRect().width > 0 && r.querySelector("nav, [class*=mgrid], dl, canvas"),
    );
    if (roots.length !== 4) return [`${roots.length} panels found`];
    const out: string[] = [];
    for (const root of roots) {
      const outer = root.getBoundingClientRect();
      const name = root.querySelector("[aria-label]")?.getAttribute("aria-label");
      if (root.scrollWidth > root.clientWidth + 1) out.push(`${name} scrolls sideways`);
      for (const el of root.querySelectorAll<HTMLElement>("*")) {
        const box = el.getBoundingClientRect();
        // The scrub strip's playhead is centred on its frame, so at 0 it reaches a pixel past the edge.
        if (box.width === 0 || getComputedStyle(el).visibility === "hidden" || el.matches("[class*=head2]")) continue;
        const what = `${el.tagName.toLowerCase()}.${el.className} "${(el.textContent ?? "").slice(0, 40)}"`;
        if (box.left < outer.left - 0.5 || box.right > outer.right + 0.5) out.push(`${what} outside ${name}`);
        const style = getComputedStyle(el);
        const wider = el.clientWidth > 0 && el.scrollWidth > el.clientWidth + 1;
        if (wider && (style.overflowX === "auto" || style.overflowX === "scroll")) out.push(`${what} scrolls sideways`);
        const text = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim() !== "");
        if (text && wider && style.textOverflow !== "ellipsis") out.push(`${what} cut short`);
      }
    }
    return out;
  });
}

describe("the media page in every language", () => {
  test.each(languages.map((l) => l.code))("in %s at 1280 and 1920 wide nothing leaves its panel", async (code) => {
    for (const width of [1280, 1920]) {
      const page = await mediaPage(width, code);
      await page.locator("[class*=mgrid] > button").first().click();
      await page.locator("dl dt").first().waitFor();
      await page.locator("[class*=shotIn]").waitFor();
      await page.waitForTimeout(200);
      expect(await overflows(page), `${code} at ${width}`).toEqual([]);
      if (width === 1280) {
        await expectPicture(viewerIn(page, "Source", code), { project, still: await sourceStill(page) });
        await page.screenshot({ path: join(screens, `media-page-${code}.png`) });
      }
      await page.close();
    }
  }, 120_000);
});
