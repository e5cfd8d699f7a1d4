// The screen recorder: opens the editor's page in a headless browser,
// performs the steps it is given and answers a picture of the page (a look)
// or films it (a recording). The plan arrives on standard input as one JSON
// object; JSON lines go out, progress first and one final line
// ({"done": true, ...} or {"error": "..."}) last.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";

// Through require, so that NODE_PATH finds it when no package folder here has it.
const { chromium } = createRequire(import.meta.url)("playwright-core");

const STEP_MS = 15_000; // the longest one step waits for its target
const LOAD_MS = 60_000;

const say = (record) => new Promise((ok) => process.stdout.write(JSON.stringify(record) + "\n", ok));
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

async function readPlan() {
  let text = "";
  for await (const piece of process.stdin) text += piece;
  return JSON.parse(text);
}

// The browser, started here so that it stays in this process's group,
// driven over the DevTools protocol.
async function launch(chrome, scale) {
  const profile = mkdtempSync(join(tmpdir(), "tulvo-record-"));
  const args = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--hide-scrollbars", "--mute-audio", "--remote-debugging-port=0", `--user-data-dir=${profile}`,
    `--force-device-scale-factor=${scale}`,
  ];
  // The sandbox cannot start as root; everyone else keeps it.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  args.push("about:blank");
  const child = spawn(chrome, args, { stdio: ["ignore", "ignore", "pipe"] });
  let said = "";
  const endpoint = await new Promise((ok, fail) => {
    child.on("error", (e) => fail(new Error(`the browser ${chrome} could not start: ${e.message}`)));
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
    if (child.exitCode === null && child.signalCode === null) {
      const gone = new Promise((ok) => child.once("exit", ok));
      child.kill("SIGKILL");
      await gone;
    }
    // Its helpers may still be writing there a moment longer.
    try {
      rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch {}
  };
  return { browser, close };
}

// Runs in the page before its own scripts: writes the hidden words over
// wherever they show, and draws a pointer where the mouse is, so a
// recording shows what is clicked.
function pageSetup({ words, with: instead }) {
  const escape = (w) => w.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const sorted = [...(words || [])].sort((a, b) => b.length - a.length);
  const pattern = sorted.length
    ? new RegExp(`(?<![\\p{L}\\p{N}])(?:${sorted.map(escape).join("|")})(?![\\p{L}\\p{N}])`, "giu")
    : null;
  const over = (text) => (pattern && text && pattern.test(text) ? text.replace(pattern, instead) : text);
  const attrs = ["title", "placeholder", "aria-label", "alt"];
  const clean = (node) => {
    if (!pattern) return;
    if (node.nodeType === Node.TEXT_NODE) {
      pattern.lastIndex = 0;
      const next = over(node.data);
      if (next !== node.data) node.data = next;
      return;
    }
    if (node.nodeType !== Node.ELEMENT_NODE) return;
    for (const a of attrs) {
      const v = node.getAttribute(a);
      pattern.lastIndex = 0;
      if (v && over(v) !== v) node.setAttribute(a, over(v));
    }
    if ((node.tagName === "INPUT" || node.tagName === "TEXTAREA") && node.value) {
      pattern.lastIndex = 0;
      const v = over(node.value);
      if (v !== node.value) node.value = v;
    }
    for (const c of node.childNodes) clean(c);
  };
  const start = () => {
    clean(document.documentElement);
    new MutationObserver((changes) => {
      for (const c of changes) {
        if (c.type === "characterData") clean(c.target);
        else if (c.type === "attributes") clean(c.target);
        else for (const n of c.addedNodes) clean(n);
      }
    }).observe(document.documentElement, {
      subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: attrs,
    });
    if (pattern) {
      pattern.lastIndex = 0;
      document.title = over(document.title);
    }
    const dot = document.createElement("div");
    dot.setAttribute("data-tulvo-pointer", "");
    Object.assign(dot.style, {
      position: "fixed", left: "-40px", top: "-40px", width: "18px", height: "18px",
      margin: "-9px 0 0 -9px", borderRadius: "50%", background: "rgba(255,255,255,0.55)",
      border: "2px solid rgba(0,0,0,0.6)", pointerEvents: "none", zIndex: 2147483647,
      transition: "transform 80ms",
    });
    document.documentElement.appendChild(dot);
    addEventListener("mousemove", (e) => {
      dot.style.left = `${e.clientX}px`;
      dot.style.top = `${e.clientY}px`;
    }, true);
    addEventListener("mousedown", () => (dot.style.transform = "scale(0.7)"), true);
    addEventListener("mouseup", () => (dot.style.transform = ""), true);
  };
  if (document.documentElement) start();
  else addEventListener("DOMContentLoaded", start);
}

// The docked panels, each with its tab names and box in page points.
function panelsOf() {
  return [...document.querySelectorAll(".dv-groupview")].map((g) => {
    const r = g.getBoundingClientRect();
    const tabs = [...g.querySelectorAll(".dv-tab")].map((t) => t.textContent.trim()).filter(Boolean);
    return { tabs, x: r.left, y: r.top, w: r.width, h: r.height };
  }).filter((p) => p.w > 0 && p.h > 0);
}

// The page's controls, each with the target string a step can name.
function controlsOf() {
  const pressable = 'button, a[href], input, select, textarea, [role="tab"], [role="menuitem"], [role="button"], [aria-label], [tabindex]';
  const seen = new Set();
  const out = [];
  for (const el of document.querySelectorAll(pressable)) {
    if (el.closest("[data-tulvo-pointer]")) continue;
    const r = el.getBoundingClientRect();
    if (r.width < 2 || r.height < 2 || r.bottom < 0 || r.right < 0 ||
        r.top > innerHeight || r.left > innerWidth) continue;
    const label = el.getAttribute("aria-label") || el.getAttribute("title") || el.getAttribute("placeholder");
    const text = (el.innerText || el.value || "").trim().replace(/\s+/g, " ");
    let target = "";
    if (label) target = `label:${label}`;
    else if (text && text.length <= 60) target = `text:${text}`;
    if (!target || seen.has(target)) continue;
    seen.add(target);
    const control = { target, kind: el.getAttribute("role") || el.tagName.toLowerCase() };
    if (label && text && text.length <= 60) control.text = text;
    control.box = {
      x: +(r.left / innerWidth).toFixed(4), y: +(r.top / innerHeight).toFixed(4),
      w: +(r.width / innerWidth).toFixed(4), h: +(r.height / innerHeight).toFixed(4),
    };
    out.push(control);
    if (out.length >= 400) break;
  }
  return out;
}

const inParts = (b, width, height) => ({
  x: +(b.x / width).toFixed(4), y: +(b.y / height).toFixed(4),
  w: +(b.w / width).toFixed(4), h: +(b.h / height).toFixed(4),
});

// What a step's target names on the page: a locator, or a point.
function resolve(page, target, width, height) {
  if (target && typeof target === "object" && "x" in target && "y" in target)
    return { point: { x: Number(target.x) * width, y: Number(target.y) * height } };
  if (typeof target !== "string" || !target) throw new Error("the step names no target");
  if (target.startsWith("text:")) return { locator: page.getByText(target.slice(5)).first() };
  if (target.startsWith("label:")) {
    const name = JSON.stringify(target.slice(6));
    return { locator: page.locator(`[aria-label=${name}], [title=${name}], [placeholder=${name}]`).first() };
  }
  if (target.startsWith("panel:")) {
    const name = target.slice(6);
    return {
      locator: page.locator(".dv-groupview").filter({ has: page.locator(".dv-tab", { hasText: name }) }).first(),
      panel: name,
    };
  }
  return { locator: page.locator(target).first() };
}

// The target's box in page points, waiting for it to show.
async function boxOf(found) {
  if (found.point) return { x: found.point.x - 1, y: found.point.y - 1, w: 2, h: 2 };
  await found.locator.waitFor({ state: "visible", timeout: STEP_MS });
  const b = await found.locator.boundingBox();
  if (!b) throw new Error("it is not on the page");
  return { x: b.x, y: b.y, w: b.width, h: b.height };
}

const middle = (b) => ({ x: b.x + b.w / 2, y: b.y + b.h / 2 });

async function glide(page, to) {
  await page.mouse.move(to.x, to.y, { steps: 12 });
}

// Performs one step; answers the target's box in page points, if any.
async function perform(page, step, width, height) {
  const at = (target) => resolve(page, target, width, height);
  switch (step.do) {
    case "click": {
      const b = await boxOf(at(step.target));
      await glide(page, middle(b));
      await page.mouse.click(middle(b).x, middle(b).y, { clickCount: step.double ? 2 : 1 });
      return b;
    }
    case "hover": {
      const b = await boxOf(at(step.target));
      await glide(page, middle(b));
      return b;
    }
    case "move": {
      const p = { x: Number(step.x) * width, y: Number(step.y) * height };
      await glide(page, p);
      return null;
    }
    case "drag": {
      const from = await boxOf(at(step.target));
      const to = await boxOf(at(step.to));
      await glide(page, middle(from));
      await page.mouse.down();
      await page.mouse.move(middle(to).x, middle(to).y, { steps: 20 });
      await page.mouse.up();
      return from;
    }
    case "type": {
      let b = null;
      if (step.target !== undefined) {
        b = await boxOf(at(step.target));
        await glide(page, middle(b));
        await page.mouse.click(middle(b).x, middle(b).y);
      }
      const lines = String(step.text ?? "").split("\n");
      for (let i = 0; i < lines.length; i++) {
        if (i > 0) await page.keyboard.press("Enter");
        if (lines[i]) await page.keyboard.type(lines[i], { delay: 40 });
      }
      return b;
    }
    case "key":
      await page.keyboard.press(String(step.key));
      return null;
    case "scroll": {
      const b = await boxOf(at(step.target));
      await glide(page, middle(b));
      await page.mouse.wheel(0, Number(step.dy) || 0);
      return b;
    }
    case "wait":
      await sleep(Math.max(0, Number(step.ms) || 0));
      return null;
    case "wait_for": {
      const found = at(step.target);
      if (!found.locator) throw new Error("wait_for needs a target on the page, not a point");
      await found.locator.waitFor({
        state: step.gone ? "hidden" : "visible", timeout: Number(step.timeout) || STEP_MS,
      });
      return step.gone ? null : boxOf(found);
    }
    case "mark":
      return null;
    default:
      throw new Error(`a step does one of click, hover, move, drag, type, key, scroll, wait, wait_for or mark, not ${JSON.stringify(step.do)}`);
  }
}

// Films the page: the browser's screencast frames, the newest one written
// to FFmpeg at the plan's rate, so the film runs at the wall clock's pace.
async function film(page, plan, out) {
  const cdp = await page.context().newCDPSession(page);
  const fps = plan.fps;
  const webm = extname(out).toLowerCase() === ".webm";
  const codec = webm
    ? ["-c:v", "libvpx", "-b:v", "6M", "-deadline", "realtime", "-cpu-used", "8"]
    : ["-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-pix_fmt", "yuv420p", "-movflags", "+faststart"];
  const ff = spawn(plan.ffmpeg || "ffmpeg", [
    "-hide_banner", "-loglevel", "error", "-f", "image2pipe", "-c:v", "mjpeg", "-framerate", String(fps),
    "-i", "-", "-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-r", String(fps), ...codec, "-an", "-y", out,
  ], { stdio: ["pipe", "ignore", "pipe"] });
  let said = "";
  ff.stderr.on("data", (d) => { if (said.length < 8000) said += d; });
  const ended = new Promise((ok) => ff.on("close", (code) => ok(code)));
  ff.stdin.on("error", () => {});

  const first = await cdp.send("Page.captureScreenshot", { format: "jpeg", quality: 90 });
  let latest = Buffer.from(first.data, "base64");
  cdp.on("Page.screencastFrame", (f) => {
    latest = Buffer.from(f.data, "base64");
    cdp.send("Page.screencastFrameAck", { sessionId: f.sessionId }).catch(() => {});
  });
  await cdp.send("Page.startScreencast", {
    format: "jpeg", quality: 90, maxWidth: plan.width * plan.scale, maxHeight: plan.height * plan.scale,
  });
  const began = performance.now();
  let written = 0;
  let writing = Promise.resolve();
  const tick = () => {
    const due = Math.floor(((performance.now() - began) / 1000) * fps) + 1;
    writing = writing.then(async () => {
      while (written < due) {
        written++;
        if (!ff.stdin.write(latest)) await new Promise((ok) => ff.stdin.once("drain", ok));
      }
    });
  };
  tick();
  const timer = setInterval(tick, 1000 / fps / 2);
  return {
    seconds: () => (performance.now() - began) / 1000,
    async stop() {
      tick();
      clearInterval(timer);
      await writing;
      await cdp.send("Page.stopScreencast").catch(() => {});
      ff.stdin.end();
      const code = await ended;
      if (code !== 0) throw new Error(`FFmpeg could not write ${out}: ${said.trim().slice(-400) || `status ${code}`}`);
      return written;
    },
  };
}

async function main() {
  const plan = await readPlan();
  const width = plan.width, height = plan.height;
  const { browser, close } = await launch(plan.chrome, plan.scale || 1);
  let filming = null;
  try {
    const context = await browser.newContext({
      viewport: { width, height }, deviceScaleFactor: plan.scale || 1,
    });
    if (plan.hide) await context.addInitScript(pageSetup, plan.hide);
    else await context.addInitScript(pageSetup, { words: [], with: "" });
    const page = await context.newPage();
    await page.goto(plan.url, { waitUntil: "load", timeout: LOAD_MS });
    await page.waitForLoadState("networkidle", { timeout: 5000 }).catch(() => {});

    const setup = plan.setup || [];
    for (let i = 0; i < setup.length; i++) {
      try {
        await perform(page, setup[i], width, height);
      } catch (e) {
        throw new Error(`setup step ${i + 1} (${setup[i].do}) failed: ${e.message.split("\n")[0]}`);
      }
    }
    if (plan.out) filming = await film(page, plan, plan.out);
    const clock = filming ? filming.seconds : (() => { const t0 = performance.now(); return () => (performance.now() - t0) / 1000; })();
    const steps = plan.steps || [];
    const performed = [];
    let stopped = "";
    for (let i = 0; i < steps.length; i++) {
      const step = steps[i];
      const t = clock();
      let box;
      try {
        box = await perform(page, step, width, height);
      } catch (e) {
        const why = `step ${i + 1} (${step.do}${step.target ? " " + JSON.stringify(step.target) : ""}): ${e.message.split("\n")[0]}`;
        if (!filming) throw new Error(why);
        stopped = why;
        break;
      }
      const rec = { step: i + 1, do: String(step.do), t: +t.toFixed(3), end: +clock().toFixed(3) };
      if (step.do === "mark" && step.name) rec.name = String(step.name);
      else if (step.name) rec.name = String(step.name);
      const panels = filming ? await page.evaluate(panelsOf) : [];
      if (box) {
        rec.box = inParts(box, width, height);
        const c = middle(box);
        const named = typeof step.target === "string" && step.target.startsWith("panel:") ? step.target.slice(6) : "";
        const home = panels.find((p) => named ? p.tabs.includes(named) :
          c.x >= p.x && c.x <= p.x + p.w && c.y >= p.y && c.y <= p.y + p.h);
        if (home) rec.panel = inParts(home, width, height);
      }
      if (panels.length) rec.panels = panels.map((p) => inParts(p, width, height));
      performed.push(rec);
      await say({ progress: (i + 1) / steps.length });
    }
    const controls = await page.evaluate(controlsOf);
    let frames = 0, seconds = 0;
    if (filming) {
      seconds = +filming.seconds().toFixed(3);
      frames = await filming.stop();
      filming = null;
    }
    if (plan.shot) await page.screenshot({ path: plan.shot, type: "jpeg", quality: 85 });
    const done = { done: true, steps: performed, controls };
    if (plan.out) Object.assign(done, { seconds, frames });
    if (stopped) done.stopped = stopped;
    await say(done);
  } finally {
    if (filming) await filming.stop().catch(() => {});
    await close();
  }
}

main().then(
  () => process.exit(0),
  async (e) => {
    await say({ error: String(e?.message ?? e).split("\n")[0] });
    process.exit(1);
  },
);
