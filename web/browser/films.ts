// What the page's browser tests share beyond the backend: films made by
// ffmpeg, opening a project's Edit page, and reading the viewer's picture.
import { execFileSync } from "node:child_process";
import { isAbsolute, join } from "node:path";
import type { Page } from "playwright-core";
import { expect } from "vitest";
import { backend, until } from "./backend";

export interface FilmSpec {
  // A solid colour (any of ffmpeg's names or 0xRRGGBB), else a test pattern.
  colour?: string;
  seconds?: number;
  // The tone's frequency in Hz; none makes a silent film.
  tone?: number;
}

// A 320×180, 25 fps H.264 film; a bare name lands in the backend's data folder.
export function film(name: string, { colour, seconds = 4, tone }: FilmSpec = {}): string {
  const path = isAbsolute(name) ? name : join(backend.data, `${name}.mp4`);
  const picture = colour ? `color=c=${colour}:size=320x180:rate=25:duration=${seconds}` : `testsrc2=size=320x180:rate=25:duration=${seconds}`;
  const sound = tone ? ["-f", "lavfi", "-i", `sine=frequency=${tone}:duration=${seconds}`] : [];
  execFileSync("ffmpeg", ["-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", picture, ...sound,
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", ...(tone ? ["-c:a", "aac", "-shortest"] : []), path]);
  return path;
}

// The project's Edit page, once its timeline draws a clip (unless it has none).
export async function openEdit(page: Page, id: string, { theme, clips = true }: { theme?: string; clips?: boolean } = {}): Promise<void> {
  await page.goto(`${backend.url}/?token=${backend.token}`);
  if (theme) await page.evaluate((t) => localStorage.setItem("tulvo-editor:theme", JSON.stringify({ theme: t })), theme);
  await page.goto(`${backend.url}/p/${id}/`);
  await page.getByRole("button", { name: "Edit", exact: true }).click();
  if (clips) await page.getByRole("region", { name: "Timeline" }).locator("[data-clip]").first().waitFor();
}

// The project's Lite page, once it shows.
export async function openLite(page: Page, id: string): Promise<void> {
  await page.goto(`${backend.url}/?token=${backend.token}`);
  await page.goto(`${backend.url}/p/${id}/`);
  await page.locator("[data-lite-page]").waitFor();
}

// The files imported into the project (q its `?project=` query), once every
// one of them is done.
export async function importFiles(q: string, paths: string[]): Promise<void> {
  const queued: Array<{ id: string }> = await backend.api("POST", `/api/imports${q}`, { paths });
  await until(() => backend.api("GET", `/api/imports${q}`), (list: Array<{ id: string; status: string }>) =>
    queued.every((a) => list.find((i) => i.id === a.id)?.status === "done"), "the imports");
}

// A new project with the film imported and laid on V1 from frame 0 for 60
// frames: its id, its V1 clip as the backend keeps it, and its history's length.
export async function projectWithFilm<Clip extends { track: string }>(name: string, spec: FilmSpec) {
  const made = await backend.api("POST", "/api/projects", { name });
  const q = `?project=${made.id}`;
  await importFiles(q, [film(name, spec)]);
  const project = await backend.api("GET", `/api/project${q}`);
  const source = (project.sources ?? project.project.sources)[0];
  const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
  const applied = await backend.api("POST", `/api/timelines/${tl}/apply${q}`, {
    by: "you", ops: [{ op: "overwrite", src: source.id, in: 0, len: 60, at: 0, v: "V1", a: "-" }],
  });
  expect(applied.status, JSON.stringify(applied)).toBe("ok");
  const clip = async () => ((await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline.clips as Clip[]).find((c) => c.track === "V1")!;
  const steps = async () => ((await backend.api("GET", `/api/timelines/${tl}/history${q}`)).steps ?? []).length as number;
  return { id: made.id as string, clip, steps };
}

// A press at x, moved by dx in small steps, and released.
export async function dragBy(page: Page, x: number, y: number, dx: number): Promise<void> {
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y, { steps: 4 });
  await page.mouse.move(x + dx, y, { steps: 4 });
  await page.mouse.up();
}

export type Rgb = [number, number, number];

export const timelineViewer = '[role=region][aria-label="Timeline Viewer"]';

// A viewer's middle pixel (the timeline viewer's unless told), as 0..255 RGB.
export function viewerPixel(page: Page, viewer = timelineViewer): Promise<Rgb> {
  return page.evaluate((selector) => {
    const cv = document.querySelector<HTMLCanvasElement>(`${selector} canvas`)!;
    const copy = document.createElement("canvas");
    copy.width = cv.width;
    copy.height = cv.height;
    const g = copy.getContext("2d")!;
    g.drawImage(cv, 0, 0);
    const d = g.getImageData(Math.floor(cv.width / 2), Math.floor(cv.height / 2), 1, 1).data;
    return [d[0], d[1], d[2]] as Rgb;
  }, viewer);
}
