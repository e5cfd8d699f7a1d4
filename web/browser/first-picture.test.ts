// A project's first picture in chromium against the real backend: the first
// frame is drawn in the timeline viewer's place before the editor's code
// builds the page, in the default or the stored layout, and the viewer
// keeps that canvas where it was drawn; a page that opens elsewhere draws
// nothing early.
import type { BrowserContext, Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { backend, browser, startSuite } from "./backend";
import { projectWithFilm, timelineViewer } from "./films";
import { expectPicture } from "./picture";

startSuite();

interface FirstDraw {
  rect: number[];
  // The canvas's own pixels when it was drawn, against its box then.
  pixels: number[];
  // Whether the editor's own dock was on the page when the frame was drawn.
  editorDock: boolean;
  // The middle of what was drawn.
  pixel: number[];
}

type Watched = Window & { __firstDraw?: FirstDraw; __firstCanvas?: HTMLCanvasElement; __earlyDock?: boolean };

// Records the first frame with a video picture drawn by WebGL2 on the page: where its
// canvas stood and what it drew, read back before the frame ends; and
// whether a dock was put on the page outside the editor's root.
function watchFirstDraw(): void {
  const w = window as Watched;
  new MutationObserver((changes) => {
    for (const change of changes)
      for (const node of change.addedNodes) if (node instanceof HTMLElement && node.parentElement === document.body && node.classList.contains("tulvo-dock")) w.__earlyDock = true;
  }).observe(document, { childList: true, subtree: true });
  const proto = WebGL2RenderingContext.prototype;
  const upload = proto.texImage2D as (...args: unknown[]) => void;
  proto.texImage2D = function (this: WebGL2RenderingContext, ...args: unknown[]) {
    upload.apply(this, args);
    const pic = args[args.length - 1];
    const canvas = this.canvas as HTMLCanvasElement;
    // The programs' warm-up draw off the page is not a picture shown.
    if (w.__firstCanvas || !(pic instanceof HTMLVideoElement) || pic.readyState < 2 || !canvas.isConnected) return;
    w.__firstCanvas = canvas;
    // Once the frame's draw is done, while its buffer still holds it.
    queueMicrotask(() => {
      const copy = Object.assign(document.createElement("canvas"), { width: canvas.width, height: canvas.height }).getContext("2d")!;
      copy.drawImage(canvas, 0, 0);
      const pixel = [...copy.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data].slice(0, 3);
      const editorDock = document.querySelector("#root .tulvo-dock") !== null;
      const drawnAt = [canvas.width, canvas.height, canvas.clientWidth * devicePixelRatio, canvas.clientHeight * devicePixelRatio];
      // Where it stands as that frame is painted: after the frame's own
      // callbacks, which place the dock's panels.
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          const box = canvas.getBoundingClientRect();
          w.__firstDraw = { rect: [box.x, box.y, box.width, box.height], pixels: drawnAt, editorDock, pixel };
        };
        channel.port2.postMessage(0);
      });
    });
  } as typeof proto.texImage2D;
}

async function signedIn(width: number, height: number): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  await page.goto(`${backend.url}/?token=${backend.token}`);
  await context.addInitScript(watchFirstDraw);
  return { context, page };
}

// Once the viewer's player is drawing: the first draw, whether that canvas is
// the viewer's, and where the viewer's canvas stands now.
async function afterLoad(page: Page) {
  await expectPicture(page.locator(timelineViewer));
  return page.evaluate((selector) => {
    const w = window as Watched;
    const canvas = document.querySelector<HTMLCanvasElement>(`${selector} canvas`)!;
    const box = canvas.getBoundingClientRect();
    return { first: w.__firstDraw, same: canvas === w.__firstCanvas, rect: [box.x, box.y, box.width, box.height], early: w.__earlyDock === true };
  }, timelineViewer);
}

const isRed = ([r, g, b]: number[]) => r > 200 && g < 60 && b < 60;

describe("the first picture in chromium", () => {
  test("is drawn red in the timeline viewer's place before the editor's dock, in the default and a stored layout, and the viewer keeps its canvas there", async () => {
    const { id } = await projectWithFilm("First red", { colour: "red", seconds: 3 });
    for (const [width, height] of [[1920, 1080], [1500, 900]]) {
      const { context, page } = await signedIn(width, height);
      await page.goto(`${backend.url}/p/${id}/`);
      const made = await afterLoad(page);
      expect(made.early).toBe(true);
      expect(made.first?.editorDock).toBe(false);
      expect(isRed(made.first!.pixel), `drew ${made.first?.pixel}`).toBe(true);
      expect(made.same).toBe(true);
      const [pw, ph, bw, bh] = made.first!.pixels;
      expect(Math.abs(pw - bw) <= 1 && Math.abs(ph - bh) <= 1 && pw > 100, `drawn at ${pw}×${ph} in ${bw}×${bh}`).toBe(true);
      for (const [i, v] of made.rect.entries()) expect(Math.abs(v - made.first!.rect[i])).toBeLessThan(0.5);

      // The artist's own layout: the Media Pool closed, so the viewer stands
      // elsewhere, is stored and drawn in again.
      const pool = page.locator(".dv-tab", { hasText: "Media Pool" });
      await pool.hover();
      await pool.locator(".dv-default-tab-action").click();
      await expect.poll(() => page.evaluate(() => JSON.parse(localStorage.getItem("tulvo-editor:layout:2:edit") ?? "{}").own)).toBe(true);
      await page.reload();
      const again = await afterLoad(page);
      expect(await page.locator(".dv-tab", { hasText: "Media Pool" }).count()).toBe(0);
      expect(again.first?.editorDock).toBe(false);
      expect(again.same).toBe(true);
      expect(again.rect[0]).toBeLessThan(made.rect[0]);
      for (const [i, v] of again.rect.entries()) expect(Math.abs(v - again.first!.rect[i])).toBeLessThan(0.5);
      await context.close();
    }
  });

  test("the page's head asks for the app and the project, which the code takes, and sends for the first picture's code, marked to be compiled as it loads", async () => {
    const { id } = await projectWithFilm("First reads", { colour: "red", seconds: 3 });
    const { context, page } = await signedIn(1500, 900);
    const asked: string[] = [];
    page.on("request", (request) => asked.push(new URL(request.url()).pathname));
    await page.goto(`${backend.url}/p/${id}/`);
    await afterLoad(page);
    for (const read of ["app", "project"]) expect(asked.filter((path) => path === `/p/${id}/api/${read}`), read).toHaveLength(1);
    // The head's own list, its entry and what the entry imports, as the page was sent.
    const code = await page.evaluate(async () => {
      const html = await (await fetch(location.href)).text();
      const listed: string[] = JSON.parse(/var code = (\[[^\]]*\]);/.exec(html)?.[1] ?? "[]");
      const entry = [...html.matchAll(/<(?:script type="module"|link rel="modulepreload")[^>]*(?:src|href)="([^"]+)"/g)].map((m) => m[1]);
      const files = [...listed.filter((file) => file.endsWith(".js")), ...entry];
      return Promise.all(files.map(async (file) => [file, (await (await fetch(file)).text()).slice(0, 40)]));
    });
    expect(code.some(([file]) => /^\/assets\/early-dock-[^/]+\.js$/.test(file))).toBe(true);
    expect(code.some(([file]) => /^\/assets\/index-[^/]+\.js$/.test(file))).toBe(true);
    for (const [file, start] of code) expect(start.startsWith("//# allFunctionsCalledOnLoad\n"), file).toBe(true);
    await context.close();
  });

  test("a project that opens on its Media page builds no dock before the editor", async () => {
    const { id } = await projectWithFilm("First media", { colour: "red", seconds: 3 });
    const { context, page } = await signedIn(1500, 900);
    await page.evaluate(() => localStorage.setItem("tulvo-editor:page", "media"));
    await page.goto(`${backend.url}/p/${id}/`);
    await page.getByRole("region", { name: "Clips" }).first().waitFor();
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    await expectPicture(page.locator(timelineViewer));
    expect(await page.evaluate(() => (window as Watched).__earlyDock === true)).toBe(false);
    await context.close();
  });
});
