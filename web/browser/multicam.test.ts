// Multicam in chromium against the real backend: three cameras of one
// moment, one of them at another frame rate, lined up by their sound through
// the New multicam clip sheet; their tiles stay on the same moment, and a
// digit pressed during play cuts to that angle at the playhead.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { languages } from "../src/i18n/languages";
import { backend, browser, screens, startSuite, until } from "./backend";

startSuite();

interface Angle { src: string; offset: number }
interface Clip { id: string; track: string; src: string; at: number; in: number; len: number; angle?: number; angles?: Angle[] }
interface Source { id: string; name: string; frames: number; fps: number; media: unknown[] }
type Tulvo = { __tulvo: { players: { record?: { clock: { get(): number }; playing: boolean; play(): void; stop(): void; seek(f: number): void } } } };

// Short tones at uneven times: a sound no shift but the right one matches.
const tones = [0.3, 0.9, 1.15, 2.0, 2.6, 3.5, 3.8, 4.6, 5.3, 5.9, 6.6, 7.1];

// A camera that started `late` seconds after the first, filming at `fps`.
function camera(name: string, fps: number, late: number): string {
  const path = join(backend.data, `${name}.mp4`);
  const on = tones.map((t) => `between(t+${late},${t},${t + 0.08})`).join("+");
  execFileSync("ffmpeg", ["-v", "error", "-y", "-nostdin",
    "-f", "lavfi", "-i", `testsrc2=size=320x180:rate=${fps}:duration=6`,
    "-f", "lavfi", "-i", `aevalsrc='0.7*sin(2*PI*1000*t)*(${on})':s=48000:d=6`,
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path]);
  return path;
}

const cameras = [
  { name: "Wide", fps: 25, late: 0 },
  { name: "Close", fps: 25, late: 0.4 },
  { name: "Side", fps: 30, late: 0.8 },
];

async function project(name = "Concert") {
  const made = await backend.api("POST", "/api/projects", { name });
  const q = `?project=${made.id}`;
  await backend.api("POST", `/api/imports${q}`, { paths: cameras.map((c) => camera(c.name, c.fps, c.late)) });
  const sources = await until(
    async () => { const p = await backend.api("GET", `/api/project${q}`); return (p.sources ?? p.project?.sources ?? []) as Source[]; },
    (list) => list.length === cameras.length && list.every((s) => s.frames > 0 && s.media.length > 0),
    "the imports",
  );
  const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id as string;
  const timeline = async () => (await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline as { fps: number; clips: Clip[] };
  const byName = (name: string) => sources.find((s) => s.name === name || s.name.startsWith(name))!;
  return { id: made.id as string, q, tl, timeline, byName, sources };
}

const record = (page: Page) => page.evaluate(() => {
  const p = (window as unknown as Tulvo).__tulvo.players.record!;
  return { frame: p.clock.get(), playing: p.playing };
});

// Each tile's video time, in the tiles' order.
const tileTimes = (page: Page) =>
  page.getByRole("region", { name: "Multicam" }).locator("video").evaluateAll((all) => all.map((v) => (v as HTMLVideoElement).currentTime));

describe("multicam in chromium", () => {
  test("the sheet lines three cameras up by sound; the tiles keep one moment at any rate; 2 during play cuts to angle 2", async () => {
    const { id, timeline, byName } = await project();
    const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
    const page = await context.newPage();
    page.on("pageerror", (e) => console.error(e));
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/p/${id}/`);
    await page.getByRole("button", { name: "Edit", exact: true }).click();

    await page.getByRole("button", { name: "Panels" }).click();
    await page.getByRole("menuitemcheckbox", { name: "Multicam" }).click();
    await page.keyboard.press("Escape");
    const panel = page.getByRole("region", { name: "Multicam" });
    await panel.getByText("A multicam clip’s angles show here").waitFor();

    await page.getByRole("button", { name: "Concert", exact: true }).click();
    await page.getByRole("dialog", { name: "Projects" }).getByRole("button", { name: "File" }).click();
    await page.getByRole("menuitem", { name: "New multicam clip…" }).click();
    const sheet = page.getByRole("dialog", { name: "New multicam clip" });
    const go = sheet.getByRole("button", { name: "Line up and lay down" });
    for (const [i, c] of cameras.entries()) {
      await sheet.getByRole("checkbox", { name: byName(c.name).name }).check();
      // One ticked source is not enough to line up.
      if (i === 0) expect(await go.isDisabled()).toBe(true);
    }
    await go.click();
    await sheet.waitFor({ state: "detached", timeout: 60_000 });

    const tl = await timeline();
    const group = tl.clips.find((c) => c.track === "V1" && (c.angles?.length ?? 0) > 0)!;
    expect(group.angles!.map((a) => a.src)).toEqual(cameras.map((c) => byName(c.name).id));
    // Offsets count at the timeline's rate, whatever the camera's own.
    group.angles!.forEach((a, i) => expect(Math.abs(a.offset + cameras[i].late * tl.fps)).toBeLessThanOrEqual(1));
    const start = -Math.min(...group.angles!.map((a) => a.offset));
    expect(group).toMatchObject({ at: 0, in: start });

    const tiles = panel.locator("button[aria-pressed]");
    await expect.poll(() => tiles.allTextContents()).toEqual(
      cameras.map((c, i) => `${i + 1}  ${byName(c.name).name}`),
    );
    expect(await tiles.and(page.getByRole("button", { pressed: true })).allTextContents()).toEqual([`1  ${byName("Wide").name}`]);

    // Held on a frame, each tile shows the moment the first camera shows: a
    // later camera's video is that much earlier, the 30 fps one too.
    const inStep = async (f: number) => {
      await page.evaluate((at) => (window as unknown as Tulvo).__tulvo.players.record!.seek(at), f);
      await expect.poll(async () => {
        const [wide, ...others] = await tileTimes(page);
        const off = others.map((t, i) => Math.abs(wide - t - cameras[i + 1].late));
        return Math.abs(wide - (start + f) / tl.fps) < 0.05 && off.every((d) => d < 0.06);
      }, { timeout: 20_000 }).toBe(true);
    };
    const frame = 50;
    await inStep(frame);

    await page.evaluate(() => (window as unknown as Tulvo).__tulvo.players.record!.play());
    await expect.poll(async () => (await record(page)).frame, { timeout: 10_000 }).toBeGreaterThan(frame + 10);
    await page.keyboard.press("Digit2");
    const pressedAt = Math.floor((await record(page)).frame);
    // The split lands first, then the angle.
    const pieces = async () => (await timeline()).clips.filter((c) => c.track === "V1").sort((a, b) => a.at - b.at);
    await expect.poll(async () => (await pieces()).map((c) => c.angle ?? 0), { timeout: 10_000 }).toEqual([0, 1]);
    await page.evaluate(() => (window as unknown as Tulvo).__tulvo.players.record!.stop());

    const [before, after] = await pieces();
    expect(before).toMatchObject({ at: 0, src: byName("Wide").id });
    expect(before.angle ?? 0).toBe(0);
    expect(after).toMatchObject({ src: byName("Close").id, angle: 1 });
    // The cut lies at the frame the key was pressed on, give or take the frames
    // between the press and reading the clock back.
    expect(after.at).toBeGreaterThanOrEqual(frame + 10);
    expect(after.at).toBeLessThanOrEqual(pressedAt);
    expect(pressedAt - after.at).toBeLessThan(15);
    expect(before.len + after.len).toBe(group.len);

    // Showing another angle, the tiles still keep the group's moment.
    await inStep(after.at + 2);
    await expect.poll(() => tiles.and(page.getByRole("button", { pressed: true })).allTextContents()).toEqual([`2  ${byName("Close").name}`]);
    await context.close();
  });
});

// Nothing in the Multicam panel or the sheet lies outside it, and no text is
// cut short.
function overflows(page: Page, selector: string): Promise<string[]> {
  return page.evaluate((sel) => {
    const out: string[] = [];
    for (const box of document.querySelectorAll(sel)) {
      const outer = box.getBoundingClientRect();
      for (const el of box.querySelectorAll<HTMLElement>("*")) {
        const r = el.getBoundingClientRect();
        if (r.width === 0) continue;
        const what = `${el.tagName.toLowerCase()} "${(el.textContent ?? "").slice(0, 40)}"`;
        if (r.left < outer.left - 0.5 || r.right > outer.right + 0.5 || r.top < outer.top - 0.5 || r.bottom > outer.bottom + 0.5) out.push(`${what} outside`);
        const text = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim() !== "");
        if (text && el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== "visible") out.push(`${what} cut short`);
      }
    }
    return out;
  }, selector);
}

describe("multicam in every language", () => {
  test("at 1280 and 1920 wide the panel, empty and with angles, and the sheet fit", async () => {
    const made = await project("Gig");
    const empty = (await backend.api("POST", "/api/projects", { name: "Empty" })).id as string;
    const srcs = made.sources.map((s) => s.id);
    const synced = await backend.api("POST", `/api/ops/analyse.sync${made.q}`, { srcs, timeline: made.tl });
    expect(synced.status, JSON.stringify(synced)).toBe("ok");
    const start = -Math.min(...synced.result.angles.map((a: Angle) => a.offset));
    const laid = await backend.api("POST", `/api/timelines/${made.tl}/apply${made.q}`, {
      by: "you", ops: [{ op: "multicam", angles: synced.result.angles, in: start, len: 60, at: 0 }],
    });
    expect(laid.status, JSON.stringify(laid)).toBe("ok");

    for (const { code } of languages) {
      const table: Record<string, string> = code === "en-US" ? {} : JSON.parse(readFileSync(join(import.meta.dirname, `../src/i18n/tables/${code}.json`), "utf8"));
      const t = (text: string) => table[text] ?? text;
      const panel = `[role=region][aria-label="${t("Multicam")}"]`;
      for (const width of [1280, 1920]) {
        const context = await browser.newContext({ viewport: { width, height: 900 } });
        const page = await context.newPage();
        await page.goto(`${backend.url}/?token=${backend.token}`);
        await page.evaluate((c) => localStorage.setItem("tulvo-editor:language", JSON.stringify({ language: c })), code);
        for (const id of [empty, made.id]) {
          await page.goto(`${backend.url}/p/${id}/`);
          await page.getByRole("button", { name: t("Edit"), exact: true }).click();
          if (!(await page.locator(panel).count())) {
            await page.getByRole("button", { name: t("Panels") }).click();
            await page.getByRole("menuitemcheckbox", { name: t("Multicam") }).click();
            await page.keyboard.press("Escape");
          }
          await page.locator(id === empty ? `${panel}.panel-empty` : `${panel} video`).first().waitFor();
          expect(await overflows(page, panel), `${code} at ${width}`).toEqual([]);
        }
        await page.getByRole("button", { name: "Gig", exact: true }).click();
        await page.getByRole("dialog").getByRole("button", { name: t("File"), exact: true }).click();
        await page.getByRole("menuitem", { name: t("New multicam clip…") }).click();
        const sheet = page.getByRole("dialog", { name: t("New multicam clip") });
        await sheet.waitFor();
        await page.getByRole("dialog", { name: t("Projects") }).waitFor({ state: "detached" });
        expect(await overflows(page, ".sheet"), `the sheet in ${code} at ${width}`).toEqual([]);
        if (width === 1280) await page.screenshot({ path: join(screens, `multicam-sheet-${code}.png`) });
        await context.close();
      }
    }
  }, 240_000);
});
