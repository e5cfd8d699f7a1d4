// The Lite Add panel and export sheet on a bare page that Vite serves and
// hands to the real backend: the volume dial's Off, a picture dial reaching
// the backend's frame, a title typed in, and exports followed to their
// files, then every language at the Lite page's widths.
import { existsSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import type { ViteDevServer } from "vite";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { backend, browser, pageServer, screens, startSuite, until } from "./backend";
import { film } from "./films";
import { spills } from "./spills";
import { languages } from "../src/i18n/languages";

startSuite("lite");

interface Clip {
  id: string;
  track: string;
  at: number;
  len: number;
  gain?: number;
  grade?: { exposure?: number };
  title?: { text: string };
}

let server: ViteDevServer;
let project = "";
let timeline = "";
const q = () => `?project=${project}`;

// A project with a 4 s film with sound on V1 and A1, in a small frame so
// its renders are quick.
beforeAll(async () => {
  server = await pageServer(["^/p/[^/]+/api"]);
  project = (await backend.api("POST", "/api/projects", { name: "Holiday" })).id;
  const queued: Array<{ id: string }> = await backend.api("POST", `/api/imports${q()}`, { paths: [film("lite-beach", { tone: 440 })] });
  await until(() => backend.api("GET", `/api/imports${q()}`), (list: Array<{ id: string; status: string }>) => list.find((i) => i.id === queued[0].id)?.status === "done", "the import");
  const source = (await backend.api("GET", `/api/project${q()}`)).project.sources[0];
  timeline = (await backend.api("GET", `/api/timelines${q()}`)).timelines[0].id;
  const applied = await backend.api("POST", `/api/timelines/${timeline}/apply${q()}`, {
    by: "you", ops: [{ op: "timeline_set", width: 320, height: 180 }, { op: "overwrite", src: source.id, in: 0, len: 90, at: 0, v: "V1", a: "A1" }],
  });
  expect(applied.status, JSON.stringify(applied)).toBe("ok");
});
afterAll(async () => {
  await server?.close();
});

const clips = async (): Promise<Clip[]> => (await backend.api("GET", `/api/timelines/${timeline}${q()}`)).timeline.clips;
const clipOn = async (track: string) => (await clips()).find((c) => c.track === track)!;

async function openPage(options: { lang?: string; width?: number; export?: boolean } = {}): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: options.width ?? 1280, height: 800 } });
  page.on("pageerror", (e) => console.error(e));
  const base = server.resolvedUrls!.local[0];
  if (options.lang) {
    await page.goto(`${base}browser/lite-add-page.html`);
    await page.evaluate((l) => localStorage.setItem("tulvo-editor:language", JSON.stringify({ language: l })), options.lang);
  }
  await page.goto(`${base}browser/lite-add-page.html?project=${project}${options.export ? "&export" : ""}`);
  await page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
  await page.locator("[role=tablist]").waitFor({ state: "attached" });
  return page;
}

const pick = (page: Page, id: string) => page.evaluate((ids) => (window as unknown as { pick: (ids: string[]) => void }).pick(ids), [id]);

// Drags a dial's range input to its value and lets go, as a pointer would.
async function setDial(page: Page, label: string, value: number): Promise<void> {
  const input = page.locator(".slider-in", { has: page.getByText(label, { exact: true }) }).locator("input[type=range]");
  await input.evaluate((el: HTMLInputElement, v) => {
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    set.call(el, String(v));
    el.dispatchEvent(new Event("input", { bubbles: true }));
    el.dispatchEvent(new PointerEvent("pointerup", { bubbles: true }));
  }, value);
}

describe("the Adjust tab", () => {
  test("the volume dial at its bottom sends -60 dB and reads Off, also after a reload", async () => {
    let page = await openPage();
    const picture = await clipOn("V1");
    await pick(page, picture.id);
    await expect.poll(() => page.getByRole("tab", { name: "Adjust" }).getAttribute("aria-selected")).toBe("true");
    const sound = page.getByRole("region", { name: "Sound" });
    await setDial(page, "Volume", -40);
    await expect.poll(async () => (await clipOn("A1")).gain).toBe(-60);
    await expect.poll(() => sound.locator("output").textContent()).toBe("Off");
    await page.close();
    page = await openPage();
    await pick(page, picture.id);
    await expect.poll(() => page.getByRole("region", { name: "Sound" }).locator("output").textContent()).toBe("Off");
    // Released where it stood, it sends nothing.
    const steps = (await backend.api("GET", `/api/timelines/${timeline}/history${q()}`)).steps.length;
    await setDial(page, "Volume", -40);
    await page.waitForTimeout(300);
    expect((await backend.api("GET", `/api/timelines/${timeline}/history${q()}`)).steps.length).toBe(steps);
    await setDial(page, "Volume", 3);
    await expect.poll(async () => (await clipOn("A1")).gain).toBe(3);
    await expect.poll(() => page.getByRole("region", { name: "Sound" }).locator("output").textContent()).toBe("+3 dB");
    await page.close();
  });

  test("a picture dial writes the clip's grade and the backend's frame changes", async () => {
    const page = await openPage();
    const picture = await clipOn("V1");
    const frame = async () => Buffer.from(await (await fetch(`${backend.url}/api/frame${q()}&tl=${timeline}&at=10&w=160`, {
      headers: { Authorization: `Bearer ${backend.token}` },
    })).arrayBuffer());
    const before = await frame();
    await pick(page, picture.id);
    await setDial(page, "Brightness", 1.5);
    await expect.poll(async () => (await clipOn("V1")).grade?.exposure).toBe(1.5);
    await expect.poll(() => page.getByRole("region", { name: "Color" }).locator("output").first().textContent()).toBe("+1.50");
    expect((await frame()).equals(before)).toBe(false);
    await page.close();
  });

  test("a title added from the Text tab takes the words typed into it", async () => {
    const page = await openPage();
    await page.getByRole("tab", { name: "Text" }).click();
    await page.getByRole("button", { name: "Clean", exact: true }).click();
    // The new title is picked, so the panel shows its Adjust.
    const words = page.getByRole("textbox", { name: "Words" });
    await words.waitFor();
    await words.fill("Summer by the sea");
    await expect.poll(async () => (await clips()).find((c) => c.title)?.title?.text, { timeout: 5000 }).toBe("Summer by the sea");
    await page.close();
  });
});

describe("the export sheet", () => {
  test("exports to the chosen format and name, follows the job to done, and numbers a second export", async () => {
    const page = await openPage({ export: true });
    const sheet = page.getByRole("dialog", { name: "Export" });
    await sheet.getByRole("button", { name: /Smaller file \(HEVC\)/ }).click();
    await sheet.getByLabel("Name").fill("Beach: day/one");
    await sheet.getByRole("button", { name: /^Export · 0:04$/ }).click();
    await expect.poll(() => sheet.getByRole("heading", { name: "Exported" }).count(), { timeout: 60_000 }).toBe(1);
    await expect.poll(() => sheet.getByRole("button", { name: "Open file" }).count()).toBe(1);
    expect(await sheet.getByRole("button", { name: "Show in folder" }).count()).toBe(1);
    expect(await sheet.getByRole("button", { name: /Smaller file/ }).textContent()).toContain("320×180");
    const { jobs }: { jobs: Array<{ path: string; preset: string }> } = await backend.api("GET", `/api/jobs${q()}`);
    const first = jobs.find((j) => j.path?.endsWith("Beach- day-one.mp4"))!;
    expect(first.preset).toBe("hevc");
    expect(existsSync(first.path)).toBe(true);
    expect(await sheet.locator("[title]").filter({ hasText: "Beach- day-one.mp4" }).count()).toBe(1);

    // A changed name forgets the job; the same name again gets a numbered file.
    await sheet.getByLabel("Name").fill("Beach: day/one ");
    await sheet.getByRole("button", { name: /^Export · / }).click();
    await expect.poll(() => sheet.getByText("Beach- day-one 2.mp4").count(), { timeout: 60_000 }).toBe(1);
    expect(existsSync(first.path.replace(/\.mp4$/, " 2.mp4"))).toBe(true);

    // An edit after the export brings Export back.
    const picture = await clipOn("V1");
    await backend.api("POST", `/api/timelines/${timeline}/apply${q()}`, { by: "you", ops: [{ op: "set", clip: picture.id, opacity: 0.9 }] });
    await expect.poll(() => sheet.getByRole("button", { name: /^Export · / }).count()).toBe(1);
    await page.close();
  }, 180_000);
});

describe("in every language", () => {
  test("nothing in the panel's tabs or the export sheet overflows at 1280 and 1920 wide", async () => {
    const picture = await clipOn("V1");
    for (const { code } of languages) {
      const page = await openPage({ lang: code });
      await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(code);
      for (const width of [1280, 1920]) {
        await page.setViewportSize({ width, height: 800 });
        const tabs = page.locator("[role=tab]");
        await pick(page, picture.id);
        for (let at = 0; at < 7; at++) {
          await tabs.nth(at).click();
          await page.waitForTimeout(at === 2 ? 300 : 50);
          const panel = page.locator("section[aria-label=Add]");
          expect(await panel.evaluate(spills), `${code} at ${width}, tab ${at}`).toEqual([]);
          if (code === "ja" && width === 1920) await panel.screenshot({ path: join(screens, `lite-add-ja-${at}.png`) });
        }
        await page.getByRole("button", { name: "Open export" }).click();
        const sheet = page.getByRole("dialog");
        await sheet.getByRole("group").first().waitFor();
        expect(await sheet.evaluate(spills), `${code} export sheet at ${width}`).toEqual([]);
        if (width === 1280 && (code === "hi" || code === "ja")) await page.screenshot({ path: join(screens, `lite-export-${code}.png`) });
        await page.keyboard.press("Escape");
        await sheet.waitFor({ state: "detached" });
      }
      await page.close();
    }
  }, 300_000);
});
