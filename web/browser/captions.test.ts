// The Lite Captions tab in chromium against the real backend and its
// recogniser: a cut of a spoken film and a film with only a tone under it
// is heard, the tone with no words, and the caption styles then make
// captions of what was said.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import type { Page } from "playwright-core";
import type { ViteDevServer } from "vite";
import { afterAll, beforeAll, expect, test } from "vitest";
import { backend, browser, pageServer, startSuite } from "./backend";
import { film, importFiles } from "./films";

startSuite("lite");

interface Source {
  id: string;
  name: string;
  heard?: string;
  lines: unknown[];
}

let server: ViteDevServer;
let project = "";
let timeline = "";
const q = () => `?project=${project}`;

// A 25 fps film whose sound is the sentence as espeak-ng speaks it.
function spokenFilm(name: string, sentence: string): string {
  const said = join(backend.data, `${name}.wav`);
  const path = join(backend.data, `${name}.mp4`);
  execFileSync("espeak-ng", ["-v", "en-us+f2", "-s", "140", "-w", said, sentence]);
  execFileSync("ffmpeg", ["-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=4", "-i", said,
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "48000", "-af", "apad", "-shortest", path]);
  return path;
}

const sources = async (): Promise<Source[]> => (await backend.api("GET", `/api/project${q()}`)).project.sources;

beforeAll(async () => {
  server = await pageServer(["^/p/[^/]+/api"]);
  project = (await backend.api("POST", "/api/projects", { name: "Captions" })).id;
  const files = [spokenFilm("coffee", "i would like a cup of coffee please"), film("hum", { tone: 440, seconds: 3 })];
  await importFiles(q(), files);
  const byName = (name: string) => sources().then((all) => all.find((s) => s.name.startsWith(name))!.id);
  const [spoken, hum] = [await byName("coffee"), await byName("hum")];
  timeline = (await backend.api("GET", `/api/timelines${q()}`)).timelines[0].id;
  const applied = await backend.api("POST", `/api/timelines/${timeline}/apply${q()}`, {
    by: "you",
    ops: [
      { op: "timeline_set", width: 320, height: 180 },
      { op: "overwrite", src: spoken, in: 0, len: 90, at: 0, v: "V1", a: "A1" },
      { op: "overwrite", src: hum, in: 0, len: 60, at: 90, v: "V1", a: "A1" },
    ],
  });
  expect(applied.status, JSON.stringify(applied)).toBe("ok");
});
afterAll(async () => {
  await server?.close();
});

async function openCaptions(): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on("pageerror", (e) => console.error(e));
  await page.goto(`${server.resolvedUrls!.local[0]}browser/lite-add-page.html?project=${project}`);
  await page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
  await page.getByRole("tab", { name: "Captions" }).click();
  return page;
}

test("a spoken clip and a tone are both heard, and the caption styles then make captions of the words", async () => {
  let page = await openCaptions();
  const styles = page.locator('button[title^="Caption what is said in "]');
  await expect.poll(() => page.getByText("2 of 2 clips not heard yet.").count()).toBe(1);
  expect(await styles.count()).toBeGreaterThan(0);
  for (const tile of await styles.all()) expect(await tile.isDisabled()).toBe(true);

  await page.getByRole("button", { name: "Hear what is said" }).click();
  await expect.poll(() => page.getByText("Pick a style: the words go on a row of their own, timed to the speech.").count(), { timeout: 90_000 }).toBe(1);
  expect(await page.getByText(/^Heard \d+ words?$/).count()).toBe(1);
  expect(await page.getByRole("button", { name: "Hear what is said" }).count()).toBe(0);
  for (const tile of await styles.all()) expect(await tile.isDisabled()).toBe(false);
  expect(await page.getByRole("button", { name: "Tighten pauses" }).isDisabled()).toBe(false);

  const heard = await sources();
  const hum = heard.find((s) => s.name.startsWith("hum"))!;
  expect([hum.heard, hum.lines]).toEqual(["os", []]);
  expect(heard.find((s) => s.name.startsWith("coffee"))!.lines.length).toBeGreaterThan(0);

  // Read again from the backend, the tab stays as it was left.
  await page.close();
  page = await openCaptions();
  await expect.poll(() => page.getByText("Pick a style: the words go on a row of their own, timed to the speech.").count()).toBe(1);

  await page.getByRole("button", { name: "Clean", exact: true }).click();
  const titles = async () => ((await backend.api("GET", `/api/timelines/${timeline}${q()}`)).timeline.clips as Array<{ at: number; title?: { text: string } }>)
    .filter((c) => c.title);
  await expect.poll(async () => (await titles()).length, { timeout: 10_000 }).toBeGreaterThan(0);
  // Only the spoken clip's stretch has words to caption.
  for (const c of await titles()) expect(c.at).toBeLessThan(90);
  await page.close();
}, 180_000);
