// The Privacy section and Report a problem in chromium against the real
// backend, whose telemetry goes to a local sink standing in for the
// service: the switches and "What's sent", and a report's words reaching
// the sink.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { backend, browser, startSuite, until } from "./backend";

// What reached the sink: each request's path and its JSON body.
const received: Array<{ path: string; body: any }> = [];
let sink: Server;
beforeAll(async () => {
  sink = createServer((req, res) => {
    let text = "";
    req.on("data", (chunk) => (text += chunk));
    req.on("end", () => {
      received.push({ path: req.url ?? "", body: JSON.parse(text || "null") });
      res.writeHead(200, { "Content-Type": "application/json" }).end("{}");
    });
  });
  await new Promise<void>((done) => sink.listen(0, "127.0.0.1", done));
});
afterAll(() => new Promise<void>((done) => sink.close(() => done())));

startSuite("pro", { args: () => ["-telemetry-url", `http://127.0.0.1:${(sink.address() as AddressInfo).port}/t`] });

describe("privacy and problem reports", () => {
  test("the switches are kept, and What's sent lists what the schema allows", async () => {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.getByRole("region", { name: "Projects" }).waitFor();
    const openPrivacy = async () => {
      await page.locator('[data-block="top"]').getByRole("button", { name: "Settings" }).click();
      await page.getByRole("dialog", { name: "Settings" }).waitFor();
      return page.getByRole("dialog", { name: "Settings" });
    };
    let settings = await openPrivacy();
    // The box follows the backend's answer, not the click.
    const crash = settings.getByRole("checkbox", { name: /Send crash reports/ });
    await crash.click();
    await expect.poll(() => crash.isChecked()).toBe(true);
    await until(async () => (await backend.api("GET", "/api/telemetry")).crash, (on) => on === true, "the crash switch");
    await page.reload();
    settings = await openPrivacy();
    expect(await settings.getByRole("checkbox", { name: /Send crash reports/ }).isChecked()).toBe(true);

    await settings.getByRole("button", { name: "What’s sent" }).click();
    const sent = page.getByRole("dialog", { name: "What’s sent" });
    await sent.waitFor();
    const listed = await backend.api("GET", "/api/telemetry/events");
    const names = Object.keys(listed.events ?? listed).filter((n) => !n.startsWith("_"));
    expect(names.length).toBeGreaterThan(5);
    for (const name of names.slice(0, 5)) await sent.locator("code", { hasText: name }).first().waitFor();
    await context.close();
  });

  test("a report's words go to the sink when Send is pressed", async () => {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.getByRole("region", { name: "Projects" }).waitFor();
    await page.evaluate(() => (window as unknown as { __tulvoMenu: (id: string) => void }).__tulvoMenu("help.report"));
    const sheet = page.getByRole("dialog", { name: "Report a problem" });
    await sheet.waitFor();
    await sheet.getByRole("textbox", { name: "What happened?" }).fill("The timeline froze after the third cut");
    await sheet.getByRole("button", { name: "Send" }).click();
    await page.getByText("Report sent").waitFor();
    const report = await until(
      async () => received.find((r) => r.path === "/t/errors"),
      (r) => r !== undefined,
      "the report at the sink",
    );
    expect(JSON.stringify(report!.body)).toContain("The timeline froze after the third cut");
    await context.close();
  });
});
