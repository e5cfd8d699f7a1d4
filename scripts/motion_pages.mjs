// Opens a starter's page in chromium the way the motion renderer does, with
// a stand-in `tulvo` (params at their defaults, no inputs, a seeded random)
// and the page's library and font files served from the build, and draws
// it at any time. Shared by the poster script and the starters' browser
// test; the caller brings playwright's browser.
import { readFileSync, existsSync } from "node:fs";
import { join, resolve } from "node:path";

export const root = resolve(import.meta.dirname, "..");
export const starters = join(root, "internal/motion/files/starters");

// Where the build laid out the libraries and the fonts.
export function buildFiles(build = join(root, "build/test")) {
  return { motion: join(build, "internal/motion/files"), text: join(build, "internal/text/fonts") };
}

// Runs before the page's own scripts: the renderer's members, and the
// animation-frame callbacks held until a frame is drawn.
function standIn({ width, height, duration }) {
  let seed = 7;
  const random = () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const block = () => JSON.parse(document.getElementById("tulvo-params")?.textContent || "{}");
  const defaults = () => Object.fromEntries(Object.entries(block()).map(([k, v]) => [k, v.default]));
  const frames = [];
  const waiting = [];
  window.requestAnimationFrame = (fn) => waiting.push(fn);
  window.__standIn = { frames, waiting };
  window.tulvo = {
    get params() { return defaults(); },
    param: (name) => defaults()[name],
    duration, width, height, random,
    input: (name) => { throw new Error(`no input ${name}`); },
    onFrame: (fn) => frames.push(fn),
  };
}

async function drawAt(time) {
  await document.fonts.ready;
  const { frames, waiting } = window.__standIn;
  for (const fn of frames) fn(time);
  if (typeof tulvo.seek === "function") await tulvo.seek(time);
  else if (window.__timelines?.main) window.__timelines.main.seek(time);
  else for (const fn of waiting.splice(0)) fn(time * 1000);
}

// The page of the starter, ready to draw.
export async function openStarter(browser, name, { width = 960, height = 540, files = buildFiles() } = {}) {
  const dir = join(starters, name);
  const meta = JSON.parse(readFileSync(join(dir, "template.json"), "utf8"));
  const page = await browser.newPage({ viewport: { width, height } });
  const failures = [];
  page.on("pageerror", (err) => failures.push(String(err)));
  await page.route("**/*", (route) => {
    const path = new URL(route.request().url()).pathname.slice(1);
    const [folder, file] = path.split("/");
    const from = path === "index.html" ? join(dir, "index.html")
      : folder === "lib" ? join(files.motion, "lib", file)
      : folder === "fonts" && existsSync(join(files.text, file)) ? join(files.text, file)
      : folder === "fonts" ? join(files.motion, "fonts", file) : null;
    if (!from || !existsSync(from)) {
      failures.push(`not served: ${path}`);
      return route.fulfill({ status: 404 });
    }
    const type = path.endsWith(".html") ? "text/html" : path.endsWith(".js") ? "text/javascript" : "application/octet-stream";
    return route.fulfill({ status: 200, contentType: type, body: readFileSync(from) });
  });
  await page.addInitScript(standIn, { width, height, duration: meta.duration });
  await page.goto("http://starter.invalid/index.html", { waitUntil: "load" });
  return {
    page, meta, failures,
    async shot(time, type = "png") {
      await page.evaluate(drawAt, time);
      return page.screenshot({ type, ...(type === "jpeg" ? { quality: 82 } : {}) });
    },
  };
}

export function chromiumArgs() {
  const args = ["--headless", "--no-first-run", "--disable-background-networking", "--disable-component-update"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return args;
}
