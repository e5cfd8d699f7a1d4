// The first picture after opening a project in chromium against the real
// backend: the time from navigating to the project's Edit page to the paint
// of the frame in which the viewer first uploads a video picture, on a 2-clip and a 200-clip
// timeline, interleaved with a floor: a bare page at the same origin that
// fetches the same proxy into a video element and draws its first frame with
// WebGL2. Each run is a new browser context, so neither side has a warm cache.
import { cpSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { BrowserContext } from "playwright-core";
import { afterAll, test } from "vitest";
import { backend, browser, dist, startSuite, until } from "../../web/browser/backend";
import { film } from "../../web/browser/films";
import { median } from "./page_measure";

// The backend serves the floor's page from a copy of the built page: a
// route of the browser's own would hold every request of both pages up.
const served = mkdtempSync(join(tmpdir(), "first-picture-"));
startSuite("pro", {
  args: () => {
    cpSync(dist, served, { recursive: true });
    writeFileSync(join(served, "first-picture-floor.html"), floorPage);
    return ["-dist", served];
  },
});
afterAll(() => rmSync(served, { recursive: true, force: true }));

const rounds = 7;

interface First {
  shown: number;
  asked: number;
  ready: number;
}

// Both sides record when the frame with their first upload of a video
// picture is painted, when a video was first asked for, and when that video
// had its first frame, in ms since their navigation began: what the page
// does past the media's own time shows as the gap between ready and shown.
function watchFirstPicture(): void {
  const w = window as unknown as { __first: Promise<First> };
  // The media element's fetch is not in the resource entries: its address is
  // taken as the asking.
  let asked = -1;
  let ready = -1;
  const src = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, "src")!;
  Object.defineProperty(HTMLMediaElement.prototype, "src", {
    ...src,
    set(this: HTMLMediaElement, value: string) {
      if (asked < 0) {
        asked = performance.now();
        this.addEventListener("loadeddata", () => (ready = performance.now()), { once: true });
      }
      src.set!.call(this, value);
    },
  });
  // Whether the page runs an animation frame's callbacks: an upload there
  // is painted with that frame, one outside it with the next.
  let inFrame = false;
  const frame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (run) =>
    frame((t) => {
      inFrame = true;
      try {
        run(t);
      } finally {
        inFrame = false;
      }
    });
  w.__first = new Promise((done) => {
    // A task posted in a frame runs once that frame is painted.
    const painted = () => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done({ shown: performance.now(), asked, ready });
      channel.port2.postMessage(0);
    };
    const proto = WebGL2RenderingContext.prototype;
    const upload = proto.texImage2D as (...args: unknown[]) => void;
    let seen = false;
    proto.texImage2D = function (this: WebGL2RenderingContext, ...args: unknown[]) {
      upload.apply(this, args);
      const pic = args[args.length - 1];
      // A draw off the page (a warm-up of the programs) is not a picture shown.
      if (seen || !(pic instanceof HTMLVideoElement) || pic.readyState < 2 || !(this.canvas as HTMLCanvasElement).isConnected) return;
      seen = true;
      if (inFrame) painted();
      else frame(painted);
    } as typeof proto.texImage2D;
  });
}

const floorPage = `<!doctype html><canvas width="640" height="360"></canvas><script>
const gl = document.querySelector("canvas").getContext("webgl2");
const shader = (type, text) => { const s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s; };
const program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER, "#version 300 es\\nout vec2 uv; void main() { vec2 p = vec2(gl_VertexID & 1, gl_VertexID >> 1); uv = p; gl_Position = vec4(p * 2.0 - 1.0, 0, 1); }"));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER, "#version 300 es\\nprecision highp float; uniform sampler2D t; in vec2 uv; out vec4 o; void main() { o = texture(t, uv); }"));
gl.linkProgram(program);
gl.useProgram(program);
gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
const video = document.createElement("video");
video.muted = true;
video.preload = "auto";
video.addEventListener("loadeddata", () => {
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, video.videoWidth, video.videoHeight, 0, gl.RGBA, gl.UNSIGNED_BYTE, video);
  gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
});
video.src = new URLSearchParams(location.search).get("src");
document.body.append(video);
</script>`;

interface Made {
  id: string;
  // The proxy's address, as the viewer asks for it.
  proxy: string;
}

// A project whose timeline holds `pairs` overwrites of a film with sound:
// a picture on V1 and its sound on A1 each.
async function project(name: string, pairs: number): Promise<Made> {
  const made = await backend.api("POST", "/api/projects", { name });
  const q = `?project=${made.id}`;
  await backend.api("POST", `/api/imports${q}`, { paths: [film(name, { seconds: 3, tone: 440 })] });
  const listed = await until(
    () => backend.api("GET", `/api/project${q}`),
    (p) => (p.sources ?? p.project?.sources ?? []).some((s: { frames: number; media: unknown[] }) => s.frames > 0 && s.media.length > 0),
    "the import",
  );
  const source = (listed.sources ?? listed.project.sources)[0] as { id: string; media: Array<{ url: string }> };
  const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
  const ops = Array.from({ length: pairs }, (_, i) => ({ op: "overwrite", src: source.id, in: 0, len: 50, at: i * 50, v: "V1", a: "A1" }));
  const applied = await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops });
  if (applied.status !== "ok") throw new Error(`the clips were not laid: ${applied.error}`);
  // Under the project's own prefix, as the page asks: the root's cache
  // answers only for the project opened last.
  return { id: made.id, proxy: new URL(source.media[0].url, `${backend.url}/p/${made.id}/`).pathname };
}

async function signedIn(): Promise<BrowserContext> {
  const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
  const page = await context.newPage();
  await page.goto(`${backend.url}/?token=${backend.token}`);
  await page.close();
  await context.addInitScript(watchFirstPicture);
  return context;
}

async function firstPicture(made: Made, floor: boolean): Promise<First> {
  const context = await signedIn();
  const page = await context.newPage();
  // Not even what the sign-in's page loaded.
  const cdp = await context.newCDPSession(page);
  await cdp.send("Network.clearBrowserCache");
  await cdp.detach();
  await page.goto(floor ? `${backend.url}/first-picture-floor.html?src=${encodeURIComponent(made.proxy)}` : `${backend.url}/p/${made.id}/`);
  const first = await page.evaluate(() => (window as unknown as { __first: Promise<First> }).__first);
  await context.close();
  return first;
}

test("the viewer's first picture after opening a project against a bare page drawing the same proxy", async () => {
  const sizes = [await project("Two clips", 1), await project("Two hundred clips", 100)];
  const ours = sizes.map(() => [] as number[]);
  const asked = sizes.map(() => [] as number[]);
  const ready = sizes.map(() => [] as number[]);
  const floor = sizes.map(() => [] as number[]);
  const floorReady = sizes.map(() => [] as number[]);
  // The first round warms the backend and the browser up and is not counted.
  for (let round = 0; round <= rounds; round++) {
    for (const [k, made] of sizes.entries()) {
      const o = await firstPicture(made, false);
      const f = await firstPicture(made, true);
      if (round === 0) continue;
      ours[k].push(o.shown);
      asked[k].push(o.asked);
      ready[k].push(o.ready);
      floor[k].push(f.shown);
      floorReady[k].push(f.ready);
    }
  }
  for (const [k, clips] of [2, 200].entries()) {
    const [o, f] = [median(ours[k]), median(floor[k])];
    console.log(
      `first picture, ${clips} clips: ours ${o.toFixed(0)} ms, floor ${f.toFixed(0)} ms, ratio ${(o / f).toFixed(2)} (goal ≤ 2); ` +
        `proxy asked for at ${median(asked[k]).toFixed(0)} ms, its first frame ready at ${median(ready[k]).toFixed(0)} ms ` +
        `(the floor's at ${median(floorReady[k]).toFixed(0)} ms)`,
    );
  }
});
