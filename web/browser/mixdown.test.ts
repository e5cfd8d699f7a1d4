// The backend's mixdown in chromium: a clip whose sound the page can't mix
// itself (panned hard right) plays from the mixdown the backend makes, and
// the page's audio graph takes that file.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { backend, browser, startSuite } from "./backend";

startSuite("pro", { autoplay: true });

// Three seconds of picture with a 440 Hz tone on both channels.
function toneFilm(): string {
  const path = join(backend.data, "tone.mp4");
  execFileSync("ffmpeg", ["-v", "error", "-y", "-nostdin",
    "-f", "lavfi", "-i", "color=c=teal:s=320x180:r=25",
    "-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=48000:c=stereo",
    "-t", "3", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path]);
  return path;
}

async function importOne(project: string, path: string): Promise<string> {
  const [queued]: Array<{ id: string }> = await backend.api("POST", `/api/imports?project=${project}`, { paths: [path] });
  await expect
    .poll(async () => {
      const list: Array<{ id: string; status: string }> = await backend.api("GET", `/api/imports?project=${project}`);
      return list.find((i) => i.id === queued.id)?.status;
    }, { timeout: 60_000, interval: 250 })
    .toBe("done");
  const info = await backend.api("GET", `/api/project?project=${project}`);
  return info.project.sources.at(-1).id;
}

// What each buffer the page starts holds: its length and each channel's level.
type Started = { duration: number; left: number; right: number };
function noteStarts(): void {
  const start = AudioBufferSourceNode.prototype.start;
  const notes: Started[] = [];
  (window as unknown as { __started: Started[] }).__started = notes;
  AudioBufferSourceNode.prototype.start = function (this: AudioBufferSourceNode, ...args: Parameters<typeof start>) {
    const b = this.buffer;
    if (b && b.numberOfChannels === 2) {
      const level = (c: number) => {
        const d = b.getChannelData(c);
        let sum = 0;
        for (let i = 0; i < d.length; i++) sum += d[i] * d[i];
        return Math.sqrt(sum / Math.max(1, d.length));
      };
      notes.push({ duration: b.duration, left: level(0), right: level(1) });
    }
    return start.apply(this, args);
  };
}

describe("the mixdown in chromium", () => {
  test("a panned clip plays through the backend's mixdown, its tone on the right alone", async () => {
    const made = await backend.api("POST", "/api/projects", { name: "Mixdown" });
    const listed = await backend.api("GET", `/api/timelines?project=${made.id}`);
    const tl = listed.timelines[0].id;
    const src = await importOne(made.id, toneFilm());
    const { timeline } = await backend.api("GET", `/api/timelines/${tl}?project=${made.id}`);
    const len = Math.round(3 * timeline.fps);
    const placed = await backend.api("POST", `/api/timelines/${tl}/apply?project=${made.id}`, {
      ops: [{ op: "overwrite", src, in: 0, len, at: 0, v: "V1", a: "A1" }],
    });
    expect(placed.status, JSON.stringify(placed)).toBe("ok");
    const cut = await backend.api("GET", `/api/timelines/${tl}?project=${made.id}`);
    const sound = cut.timeline.clips.find((c: { track: string }) => c.track === "A1");
    const panned = await backend.api("POST", `/api/timelines/${tl}/apply?project=${made.id}`, {
      ops: [{ op: "set", clip: sound.id, pan: 1 }],
    });
    expect(panned.status, JSON.stringify(panned)).toBe("ok");

    const context = await browser.newContext({ viewport: { width: 1700, height: 950 } });
    await context.addInitScript(noteStarts);
    const page = await context.newPage();
    page.on("pageerror", (e) => console.error(e));
    const mixdowns: number[] = [];
    page.on("response", (r) => {
      if (r.url().includes(`/api/timelines/${tl}/mixdown?`)) mixdowns.push(r.status());
    });
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/p/${made.id}/`);
    await page.getByRole("navigation", { name: "Pages" }).getByRole("button", { name: "Edit" }).click();
    await expect.poll(() => mixdowns, { timeout: 30_000 }).toEqual([200]);
    // The mixdown decodes in the background; a play after that takes it.
    await page.waitForTimeout(1000);
    const viewer = page.getByRole("region", { name: "Timeline Viewer" });
    const started = () => page.evaluate(() => (window as unknown as { __started: Started[] }).__started);
    for (let attempt = 0; attempt < 3 && !(await started()).some((s) => s.right > 0.1); attempt++) {
      await viewer.getByRole("button", { name: "Play", exact: true }).click();
      await page.waitForTimeout(500);
      await viewer.getByRole("button", { name: "Pause", exact: true }).click().catch(() => undefined);
      await page.evaluate(() => (window as unknown as { __tulvo: { players: { record?: { seek(f: number): void } } } }).__tulvo.players.record?.seek(0));
    }
    // The buffer played is the timeline's whole mix, the tone on the right alone.
    const mixed = (await started()).find((s) => s.right > 0.1);
    expect(mixed, JSON.stringify(await started())).toBeDefined();
    expect(mixed!.left).toBeLessThan(0.01);
    expect(Math.abs(mixed!.duration - len / timeline.fps)).toBeLessThan(1 / timeline.fps);
    expect(mixdowns).toEqual([200]);
    expect(await page.locator(".notice").filter({ hasText: /sound/i }).count()).toBe(0);
    await context.close();
  });
});
