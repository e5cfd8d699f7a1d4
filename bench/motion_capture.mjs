// The floor of drawing motion frames: the browser the renderer uses,
// started the same way, capturing a blank page of the drawing's size with
// Page.captureScreenshot and writing each PNG, as many times as asked; with
// as many browsers at once as the drawing has workers, each taking its
// share of the frames. Arguments: the browser, the renderer's script folder
// (for its packages), a scratch folder, width, height, frames, browsers.
// Prints the seconds from all browsers ready to the last capture written;
// the profiles are left in the scratch folder, which the caller clears.
import { spawn } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createRequire } from "node:module";

const [chrome, scripts, work, width, height, frames, browsersText = "1"] = process.argv.slice(2);
const { chromium } = createRequire(join(scripts, "motion.mjs"))("playwright-core");

// A browser on a blank page of the size, ready to capture.
async function ready() {
  const profile = mkdtempSync(join(work, "profile-"));
  const args = [
    "--headless", "--no-first-run", "--disable-quic", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-default-apps",
    "--disable-extensions", "--hide-scrollbars", "--mute-audio", "--remote-debugging-port=0",
    `--user-data-dir=${profile}`, "about:blank",
  ];
  if (process.getuid?.() === 0) args.splice(-1, 0, "--no-sandbox");
  const child = spawn(chrome, args, { stdio: ["ignore", "ignore", "pipe"] });
  let said = "";
  const endpoint = await new Promise((ok, fail) => {
    child.on("exit", (code) => fail(new Error(`the browser ended (${code}): ${said}`)));
    child.stderr.on("data", (d) => {
      said += d;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(said);
      if (m) ok(m[1]);
    });
  });
  const browser = await chromium.connectOverCDP(endpoint);
  const context = await browser.newContext({ viewport: { width: +width, height: +height } });
  const page = await context.newPage();
  await page.setContent("<html><body style='margin:0;background:transparent'></body></html>");
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setDefaultBackgroundColorOverride", { color: { r: 0, g: 0, b: 0, a: 0 } });
  return { child, browser, cdp };
}

const count = Math.max(1, +browsersText);
const all = await Promise.all(Array.from({ length: count }, ready));
const start = process.hrtime.bigint();
await Promise.all(
  all.map(async ({ cdp }, i) => {
    const from = Math.floor((+frames * i) / count), to = Math.floor((+frames * (i + 1)) / count);
    for (let f = from; f < to; f++) {
      const { data } = await cdp.send("Page.captureScreenshot", { format: "png" });
      writeFileSync(join(work, String(f).padStart(6, "0") + ".png"), Buffer.from(data, "base64"));
    }
  }),
);
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
for (const { child, browser } of all) {
  await browser.close().catch(() => {});
  const gone = new Promise((ok) => child.once("exit", ok));
  child.kill("SIGKILL");
  await gone;
}
process.stdout.write(`${seconds}\n`);
