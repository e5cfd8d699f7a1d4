// The page's analytics client in chromium against the real backend, with a
// local stand-in for the analytics service: nothing loads or arrives until
// usage stats are on; then events and recording snapshots arrive, and they
// stop when usage stats go off again.
import { createServer, type IncomingMessage, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { gunzipSync } from "node:zlib";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { backend, browser, startSuite, until } from "./backend";

const key = "phc_standin";
// Every event the stand-in took in, by name, in order of arrival.
const events: string[] = [];
const paths: string[] = [];
let sink: Server;

// The client sends gzip, base64 form data or plain JSON, one event or a batch.
function decode(req: IncomingMessage, raw: Buffer): unknown[] {
  let text: string;
  if (raw[0] === 0x1f && raw[1] === 0x8b) text = gunzipSync(raw).toString("utf8");
  else {
    text = raw.toString("utf8");
    if (text.startsWith("data=")) text = Buffer.from(decodeURIComponent(text.slice(5)), "base64").toString("utf8");
  }
  if (!text) return [];
  const body = JSON.parse(text);
  const list = Array.isArray(body) ? body : Array.isArray(body.batch) ? body.batch : [body];
  return req.url?.startsWith("/flags") ? [] : list;
}

const recording = { endpoint: "/s/", recorderVersion: "v2", sampleRate: null, minimumDurationMilliseconds: 0 };

beforeAll(async () => {
  sink = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      res.setHeader("Access-Control-Allow-Origin", req.headers.origin ?? "*");
      res.setHeader("Access-Control-Allow-Headers", req.headers["access-control-request-headers"] ?? "*");
      res.setHeader("Access-Control-Allow-Credentials", "true");
      if (req.method === "OPTIONS") return void res.writeHead(204).end();
      const path = req.url ?? "";
      paths.push(path);
      let answer: unknown = { status: 1 };
      if (path.startsWith("/flags") || path.startsWith("/decide") || path.includes("/config")) {
        answer = {
          token: key,
          flags: {},
          featureFlags: {},
          errorsWhileComputingFlags: false,
          supportedCompression: ["gzip", "gzip-js"],
          autocapture_opt_out: false,
          heatmaps: true,
          sessionRecording: recording,
        };
      } else {
        try {
          for (const e of decode(req, Buffer.concat(chunks))) events.push(String((e as { event?: unknown }).event));
        } catch {
          events.push("(unreadable)");
        }
      }
      res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(answer));
    });
  });
  await new Promise<void>((done) => sink.listen(0, "127.0.0.1", done));
});

afterAll(() => new Promise<void>((done) => sink.close(() => done())));

startSuite("pro", {
  args: () => ["-posthog-key", key, "-posthog-url", `http://127.0.0.1:${(sink.address() as AddressInfo).port}`],
});

const snapshots = () => events.filter((e) => e === "$snapshot").length;
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// Changes on the page the recorder would pick up: opening and closing Settings.
async function stir(page: Page): Promise<void> {
  for (let i = 0; i < 2; i++) {
    await page.locator('[data-block="top"]').getByRole("button", { name: "Settings" }).click();
    await page.getByRole("dialog", { name: "Settings" }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Settings" }).waitFor({ state: "hidden" });
  }
}

describe("session recording", () => {
  test("nothing loads without consent; with it events and snapshots arrive, and turning usage off stops them", async () => {
    expect((await backend.api("GET", "/api/telemetry")).usage).toBe(false);
    // The client drops what a driven headless browser sends, as a bot's:
    // the page is shown as a person's browser would show it.
    const userAgent = (await browser.newBrowserCDPSession().then(async (s) => (await s.send("Browser.getVersion")).userAgent)).replace("HeadlessChrome", "Chrome");
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, userAgent });
    await context.addInitScript(() => Object.defineProperty(Navigator.prototype, "webdriver", { get: () => false }));
    const page = await context.newPage();
    const fetched: string[] = [];
    page.on("request", (r) => {
      if (/no-external/.test(r.url())) fetched.push(r.url());
    });
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.getByRole("region", { name: "Projects" }).waitFor();
    await stir(page);
    await sleep(3000);
    expect(fetched, "the client's module before consent").toEqual([]);
    expect(paths, "requests at the stand-in before consent").toEqual([]);

    await backend.api("PATCH", "/api/telemetry", { usage: true });
    const view = await backend.api("GET", "/api/telemetry");
    expect(view.posthog?.key).toBe(key);
    await until(async () => fetched.length, (n) => n === 1, "the client's module");
    await stir(page);
    await until(async () => events.includes("$pageview") || events.includes("$autocapture"), (ok) => ok, "an event at the stand-in");
    await until(async () => snapshots(), (n) => n > 0, "a recording snapshot at the stand-in");

    await backend.api("PATCH", "/api/telemetry", { usage: false });
    await sleep(3000); // what was already queued may still go out
    const before = snapshots();
    const eventsBefore = events.length;
    await stir(page);
    await page.mouse.move(200, 200);
    await page.mouse.move(600, 400);
    await sleep(6000);
    expect(snapshots(), "snapshots after usage went off").toBe(before);
    expect(events.length, "events after usage went off").toBe(eventsBefore);
    expect(fetched, "the module stays loaded, not fetched again").toHaveLength(1);
    await context.close();
  }, 120_000);
});
