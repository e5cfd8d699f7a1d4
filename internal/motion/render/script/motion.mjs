// The motion renderer: loads an HTML composition in the headless browser
// and draws, probes, records the sound of or checks it. The plan arrives on
// standard input as one JSON object; JSON lines go out, progress first and
// one final line ({"done": true, ...} or {"error": "..."}) last.
import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, resolve, sep } from "node:path";
import { chromium } from "playwright-core";

// Pages are served from their folder under a name no resolver knows, so
// that modules and fetches work and nothing reaches a network.
const ORIGIN = "http://composition.invalid";
// A frame whose drawing takes longer than this is given up.
const STEP_MS = 90_000;
const LOAD_MS = 60_000;

const TYPES = {
  ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".css": "text/css",
  ".json": "application/json", ".png": "image/png", ".jpg": "image/jpeg", ".jpeg": "image/jpeg",
  ".webp": "image/webp", ".gif": "image/gif", ".svg": "image/svg+xml", ".woff2": "font/woff2",
  ".woff": "font/woff", ".ttf": "font/ttf", ".otf": "font/otf", ".mp4": "video/mp4",
  ".webm": "video/webm", ".mp3": "audio/mpeg", ".wav": "audio/wav", ".m4a": "audio/mp4",
};

const say = (record) => new Promise((ok) => process.stdout.write(JSON.stringify(record) + "\n", ok));
const frameName = (f) => String(f).padStart(6, "0") + ".png";
const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

function isFile(path) {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}

// The file of a path under a folder, or null when it would leave it.
function under(folder, rel) {
  const file = resolve(folder, "." + sep + rel);
  return file === folder || file.startsWith(folder + sep) ? file : null;
}

// The real file a path under the folder names, links followed, or null when
// it is no file or it or a link on its way leads out of the folder: a link
// in a composition must not hand the page any file of the machine.
function fileIn(folder, rel) {
  const file = under(folder, rel);
  if (!file) return null;
  let real, top;
  try {
    real = realpathSync(file);
    top = realpathSync(folder);
  } catch {
    return null;
  }
  return real.startsWith(top + sep) && isFile(real) ? real : null;
}

async function readPlan() {
  let text = "";
  for await (const piece of process.stdin) text += piece;
  return JSON.parse(text);
}

// The browser, started by this process so that it stays in its process
// group, driven over the DevTools protocol.
async function launch(plan) {
  const work = plan.work || tmpdir();
  mkdirSync(work, { recursive: true });
  const profile = mkdtempSync(join(work, "profile-"));
  const args = [
    "--headless", "--no-first-run", "--disable-quic", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-default-apps",
    "--disable-extensions", "--hide-scrollbars", "--mute-audio", "--remote-debugging-port=0",
    `--user-data-dir=${profile}`,
  ];
  if (plan.gpu === false) args.push("--disable-gpu");
  // The sandbox cannot start as root; everyone else keeps it.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  args.push("about:blank");
  const child = spawn(plan.chrome, args, { stdio: ["ignore", "ignore", "pipe"] });
  let said = "";
  const endpoint = await new Promise((ok, fail) => {
    child.on("error", (e) => fail(new Error(`the browser ${plan.chrome} could not start: ${e.message}`)));
    child.on("exit", (code, signal) =>
      fail(new Error(`the browser ended before it answered (${signal ?? code}): ${said.trim().slice(-2000)}`)));
    child.stderr.on("data", (d) => {
      if (said.length < 65536) said += d;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(said);
      if (m) ok(m[1]);
    });
  });
  const browser = await chromium.connectOverCDP(endpoint);
  const close = async () => {
    await browser.close().catch(() => {});
    child.kill("SIGKILL");
    rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// What the page is given before any of its own scripts run.
function pageSetup(cfg) {
  const { params, keyed, duration, width, height, seed, inputs, origin } = cfg;
  let frame = 0;
  let now = 0;
  let s = seed >>> 0;
  const random = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const hooks = [];
  const pictures = {};
  const tulvo = {
    params, duration, width, height, random,
    param(name) {
      const values = keyed[name];
      return values ? values[Math.min(frame, values.length - 1)] : params[name];
    },
    input(name) {
      if (!inputs[name]) throw new Error(`this clip gives no input ${name}`);
      if (!pictures[name]) {
        const canvas = document.createElement("canvas");
        canvas.width = inputs[name].w;
        canvas.height = inputs[name].h;
        pictures[name] = { canvas, width: canvas.width, height: canvas.height };
      }
      return pictures[name];
    },
    onFrame(fn) {
      hooks.push(fn);
    },
  };
  window.tulvo = tulvo;
  window.__timelines = window.__timelines || {};

  // The page's clock is the drawing's: animation frames run only when a
  // frame is drawn, at its time.
  const paint = window.requestAnimationFrame.bind(window);
  let queue = [];
  let last = 0;
  window.requestAnimationFrame = (cb) => {
    queue.push({ id: ++last, cb });
    return last;
  };
  window.cancelAnimationFrame = (id) => {
    queue = queue.filter((e) => e.id !== id);
  };
  const epoch = 1_700_000_000_000;
  performance.now = () => now;
  // What still runs on the real clock is noted for the artist: the wall
  // clock and timers, which frames drawn apart do not repeat.
  const notes = [];
  const note = (what) => {
    if (!notes.some((n) => n.what === what)) notes.push({ kind: "clock", what });
  };
  window.__tulvoNotes = () => notes;
  const RealDate = Date;
  function TulvoDate(...a) {
    if (!new.target) {
      note("Date()");
      return RealDate();
    }
    if (!a.length) note("new Date()");
    return new RealDate(...a);
  }
  TulvoDate.prototype = RealDate.prototype;
  TulvoDate.now = () => epoch + now;
  TulvoDate.parse = RealDate.parse;
  TulvoDate.UTC = RealDate.UTC;
  window.Date = TulvoDate;
  const realTimeout = window.setTimeout.bind(window);
  const realInterval = window.setInterval.bind(window);
  window.setTimeout = (fn, ms, ...rest) => {
    if (ms >= 16) note("setTimeout");
    return realTimeout(fn, ms, ...rest);
  };
  window.setInterval = (fn, ms, ...rest) => {
    note("setInterval");
    return realInterval(fn, ms, ...rest);
  };

  const loadInputs = async () => {
    for (const [name, input] of Object.entries(inputs)) {
      const picture = tulvo.input(name);
      const at = Math.max(0, Math.min(frame, input.frames - 1));
      const img = new Image();
      img.src = `${origin}/__inputs/${encodeURIComponent(name)}/${String(at).padStart(6, "0")}.png`;
      await img.decode();
      const ctx = picture.canvas.getContext("2d");
      ctx.clearRect(0, 0, picture.width, picture.height);
      ctx.drawImage(img, 0, 0, picture.width, picture.height);
    }
  };

  // Layout findings on the frame on screen: text past its box or the
  // picture, outside the title-safe area, hard to read on what lies under
  // it, or set in a face the page never loaded.
  window.__tulvoLint = (f) => {
    const found = [];
    const W = innerWidth, H = innerHeight, margin = 0.05;
    const generic = /^(serif|sans-serif|monospace|cursive|fantasy|system-ui|emoji|math|fangsong|ui-.*)$/i;
    const loaded = new Set([...document.fonts].filter((ff) => ff.status === "loaded").map((ff) => ff.family.replace(/["']/g, "")));
    const rgb = (c) => (c.match(/[\d.]+/g) ?? []).map(Number);
    const lum = ([r, g, b]) => {
      const ch = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
      return 0.2126 * ch(r) + 0.7152 * ch(g) + 0.0722 * ch(b);
    };
    for (const e of document.querySelectorAll("body *")) {
      if (![...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim())) continue;
      const cs = getComputedStyle(e);
      const r = e.getBoundingClientRect();
      if (cs.visibility === "hidden" || Number(cs.opacity) === 0 || !r.width || !r.height) continue;
      const what = e.textContent.trim().replace(/\s+/g, " ").slice(0, 80);
      if (e.scrollWidth > e.clientWidth + 1 || r.left < 0 || r.top < 0 || r.right > W || r.bottom > H)
        found.push({ check: "overflow", frame: f, what });
      else if (r.left < W * margin || r.top < H * margin || r.right > W * (1 - margin) || r.bottom > H * (1 - margin))
        found.push({ check: "safe_area", frame: f, box: [r.left, r.top, r.width, r.height].map(Math.round), what });
      const family = cs.fontFamily.split(",")[0].trim().replace(/["']/g, "");
      if (!generic.test(family) && !loaded.has(family)) found.push({ check: "font", font: family, what });
      let under = e;
      while (under && rgb(getComputedStyle(under).backgroundColor)[3] === 0) under = under.parentElement;
      const bg = under ? rgb(getComputedStyle(under).backgroundColor) : null;
      if (bg && (bg.length === 3 || bg[3] === 1)) {
        const [a, b] = [lum(rgb(cs.color)), lum(bg)].sort((x, y) => y - x);
        const ratio = Math.round(((a + 0.05) / (b + 0.05)) * 100) / 100;
        if (ratio < (parseFloat(cs.fontSize) >= 24 ? 3 : 4.5)) found.push({ check: "contrast", ratio, what });
      }
    }
    return found;
  };

  window.__tulvoWay = () =>
    typeof tulvo.seek === "function" ? "seek" : Object.keys(window.__timelines).length ? "timelines" : "frames";

  // Draws frame f at time t (seconds) and waits until it is painted.
  window.__tulvoStep = async (f, t) => {
    frame = f;
    now = t * 1000;
    await loadInputs();
    for (const fn of hooks) await fn(t, f);
    if (typeof tulvo.seek === "function") await tulvo.seek(t);
    for (const tl of Object.values(window.__timelines)) {
      tl.pause?.();
      tl.seek?.(t, false);
    }
    for (const a of document.getAnimations?.() ?? []) {
      a.pause();
      a.currentTime = t * 1000;
    }
    const due = queue;
    queue = [];
    for (const e of due) e.cb(now);
    await document.fonts.ready;
    await new Promise((ok) => paint(() => paint(ok)));
  };
}

// One loaded page of the composition, with what it did.
async function openPage(browser, plan, seen) {
  const root = resolve(plan.root);
  const inputs = {};
  for (const [name, input] of Object.entries(plan.inputs ?? {}))
    inputs[name] = { w: input.w, h: input.h, frames: input.frames };
  const context = await browser.newContext({
    viewport: { width: plan.width, height: plan.height },
    deviceScaleFactor: plan.scale || 1,
  });
  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) {
      seen.blocked.add(url.href);
      return route.abort("blockedbyclient");
    }
    const path = decodeURIComponent(url.pathname).replace(/^\/+/, "");
    let file = null;
    const input = /^__inputs\/([^/]+)\/(\d{6}\.png)$/.exec(path);
    if (input && plan.inputs?.[input[1]]) file = join(plan.inputs[input[1]].dir, input[2]);
    else if (!input) file = fileIn(root, path);
    if (file && isFile(file)) {
      // Typed by the name asked for, not by where a link inside leads.
      const type = TYPES[extname(path).toLowerCase()] ?? "application/octet-stream";
      return route.fulfill({ status: 200, contentType: type, body: readFileSync(file) });
    }
    seen.missing.add(path);
    return route.fulfill({ status: 404, body: "" });
  });
  const page = await context.newPage();
  page.on("pageerror", (e) => seen.errors.push(e.message));
  const cfg = {
    params: plan.params ?? {}, keyed: plan.keyed ?? {}, duration: plan.frames / plan.fps,
    width: plan.width, height: plan.height, seed: plan.seed ?? 0, inputs, origin: ORIGIN,
  };
  await page.addInitScript(`(${pageSetup.toString()})(${JSON.stringify(cfg)});`);
  await page.goto(`${ORIGIN}/index.html`, { waitUntil: "load", timeout: LOAD_MS });
  await page.evaluate(() => document.fonts.ready);
  const way = await page.evaluate(() => window.__tulvoWay());
  const close = async () => {
    for (const n of await page.evaluate(() => window.__tulvoNotes()).catch(() => []))
      if (!seen.notes.some((m) => m.what === n.what)) seen.notes.push(n);
    await context.close();
  };
  return { page, way, at: -1, close };
}

function within(ms, promise, what) {
  let timer;
  const late = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Error(`${what} did not settle within ${ms / 1000} s`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Draws frame f; pages that draw on animation frames are stepped through
// every frame before it, so that a frame looks as it does in sequence.
async function step(view, plan, f) {
  const from = view.way === "frames" ? view.at + 1 : f;
  for (let i = from; i <= f; ++i)
    await within(STEP_MS, view.page.evaluate(([n, t]) => window.__tulvoStep(n, t), [i, i / plan.fps]), `frame ${i}`);
  view.at = f;
}

async function capture(view, plan, f, file) {
  await step(view, plan, f);
  const png = await view.page.screenshot({ type: "png", omitBackground: true });
  // A frame is served as soon as its name exists: it appears whole or not at all.
  const part = `${file}.${process.pid}.part`;
  writeFileSync(part, png);
  renameSync(part, file);
  return png;
}

function failOnErrors(seen) {
  if (seen.errors.length) throw new Error(`the composition's script failed: ${seen.errors[0]}`);
}

async function graphics(view) {
  return view.page.evaluate(() => {
    const gl = document.createElement("canvas").getContext("webgl");
    if (!gl) return "";
    const info = gl.getExtension("WEBGL_debug_renderer_info");
    return String(info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER));
  });
}

// Each range is drawn on a page of its own, all at once: the browser draws
// its pages in processes of their own, so the ranges share the cores.
async function render(browser, plan, seen) {
  mkdirSync(plan.out, { recursive: true });
  const ranges = plan.ranges ?? [[0, plan.frames]];
  const first = await openPage(browser, plan, seen);
  failOnErrors(seen);
  const gl = await graphics(first);
  const views = [first];
  try {
    for (let i = 1; i < ranges.length; ++i) views.push(await openPage(browser, plan, seen));
    await Promise.all(ranges.map(async ([from, end], i) => {
      for (let f = from; f < end; ++f) {
        const png = await capture(views[i], plan, f, join(plan.out, frameName(f)));
        failOnErrors(seen);
        await say({ frame: f, sum: sha256(png) });
      }
    }));
  } finally {
    await Promise.all(views.map((v) => v.close().catch(() => {})));
  }
  return { drawn: first.way, gl, capture: "screenshot" };
}

function paramsBlock(root) {
  const page = fileIn(resolve(root), "index.html");
  if (!page) return null;
  const html = readFileSync(page, "utf8");
  const m = /<script[^>]*id=["']tulvo-params["'][^>]*>([\s\S]*?)<\/script>/.exec(html);
  if (!m) return null;
  try {
    return JSON.parse(m[1]);
  } catch {
    return null;
  }
}

async function media(view) {
  return view.page.evaluate(() => {
    const list = (sel) =>
      [...document.querySelectorAll(sel)].map((e) => ({
        src: e.getAttribute("src") ?? e.querySelector("source")?.getAttribute("src") ?? "",
        start: parseFloat(e.dataset.start ?? "0") || 0,
        volume: e.volume ?? 1,
      })).filter((m) => m.src);
    return { videos: list("video"), audios: list("audio") };
  });
}

async function probe(browser, plan, seen) {
  const view = await openPage(browser, plan, seen);
  const declared = await view.page.evaluate(() => {
    const d = parseFloat(document.querySelector("#root")?.dataset.duration ?? "");
    if (Number.isFinite(d)) return d;
    const tl = window.__timelines.main;
    const t = typeof tl?.duration === "function" ? tl.duration() : NaN;
    return Number.isFinite(t) ? t : null;
  });
  const libs = await view.page.evaluate(() =>
    [...document.querySelectorAll("script[src]")].map((s) => s.getAttribute("src")).filter((s) => s.startsWith("lib/")).map((s) => s.slice(4)));
  const { videos, audios } = await media(view);
  await view.close();
  return {
    probe: {
      duration: declared, schema: paramsBlock(plan.root), libs,
      videos: videos.map((m) => m.src), audios: audios.map((m) => m.src),
      sound: videos.length + audios.length > 0,
    },
    drawn: view.way,
  };
}

// The composition's sound: its audio and video elements laid at their
// data-start times, mixed by FFmpeg into one WAV file.
async function sound(browser, plan, seen) {
  const view = await openPage(browser, plan, seen);
  const { videos, audios } = await media(view);
  await view.close();
  const root = resolve(plan.root);
  const sources = [...audios, ...videos].map((m) => ({ ...m, file: fileIn(root, m.src) })).filter((m) => {
    if (m.file) return true;
    seen.missing.add(m.src);
    return false;
  });
  if (!sources.length) return { sound: "" };
  if (!plan.ffmpeg) throw new Error("recording a composition's sound needs FFmpeg, which is not on this machine");
  mkdirSync(plan.out, { recursive: true });
  const out = join(plan.out, "sound.wav");
  const args = ["-nostdin", "-y", "-v", "error"];
  sources.forEach((m) => args.push("-i", m.file));
  const chains = sources.map((m, i) => `[${i}:a]adelay=${Math.round(m.start * 1000)}:all=1,volume=${m.volume}[a${i}]`);
  const mix = sources.map((_, i) => `[a${i}]`).join("") + `amix=inputs=${sources.length}:normalize=0,apad[out]`;
  args.push("-filter_complex", [...chains, mix].join(";"), "-map", "[out]", "-t", String(plan.frames / plan.fps),
    "-ac", "2", "-ar", "48000", out);
  await new Promise((ok, fail) => {
    const ff = spawn(plan.ffmpeg, args, { stdio: ["ignore", "ignore", "pipe"] });
    let said = "";
    ff.stderr.on("data", (d) => (said += d));
    ff.on("error", fail);
    ff.on("exit", (code) => (code === 0 ? ok() : fail(new Error(`ffmpeg could not mix the sound: ${said.trim().slice(-2000)}`))));
  });
  return { sound: out };
}

// Draws the frames asked in order twice and by seeking once, and says
// which came out different.
async function check(browser, plan, seen) {
  const at = [...new Set(plan.at ?? [])].filter((f) => f >= 0 && f < plan.frames).sort((a, b) => a - b);
  const passes = { first: plan.out, again: join(plan.out, "again"), seek: join(plan.out, "seek") };
  for (const dir of Object.values(passes)) mkdirSync(dir, { recursive: true });
  // Seeking: each frame reached on its own, as a drawing of a far frame
  // reaches it; a page drawn on animation frames is loaded again for each.
  const lint = [];
  const drawnIn = async (dir, order, seeking, linting) => {
    let view = await openPage(browser, plan, seen);
    const got = {};
    for (const f of order) {
      if (seeking && view.way === "frames" && view.at >= 0) {
        await view.close();
        view = await openPage(browser, plan, seen);
      }
      got[f] = await capture(view, plan, f, join(dir, frameName(f)));
      if (!linting) continue;
      for (const l of await view.page.evaluate((n) => window.__tulvoLint(n), f))
        if (!lint.some((k) => k.check === l.check && k.what === l.what)) lint.push(l);
    }
    await view.close();
    return { got, way: view.way };
  };
  const first = await drawnIn(passes.first, at, false, true);
  const again = await drawnIn(passes.again, at, false, false);
  const seek = await drawnIn(passes.seek, [...at].reverse(), true, false);
  const differs = at.filter((f) => !first.got[f].equals(again.got[f]));
  const seekDiffers = at.filter((f) => !first.got[f].equals(seek.got[f]));
  return {
    differs, seek_differs: seekDiffers, seekable: seekDiffers.length === 0, lint,
    capture: "screenshot", drawn: first.way,
  };
}

const modes = { render, probe, sound, check };

async function main() {
  const started = Date.now();
  let plan;
  try {
    plan = await readPlan();
  } catch (e) {
    await say({ error: `the motion renderer could not read its plan: ${e.message}` });
    return;
  }
  const run = modes[plan.mode];
  if (!run) {
    await say({ error: `the motion renderer has no mode ${plan.mode}` });
    return;
  }
  const seen = { blocked: new Set(), missing: new Set(), errors: [], notes: [] };
  let browser;
  try {
    browser = await launch(plan);
    const got = await run(browser.browser, plan, seen);
    await say({
      done: true, ...got, ms: Date.now() - started,
      blocked: [...seen.blocked], missing: [...seen.missing], errors: seen.errors, notes: seen.notes,
    });
  } catch (e) {
    await say({ error: e.message });
  } finally {
    await browser?.close();
  }
}

await main();
process.exit(0);
