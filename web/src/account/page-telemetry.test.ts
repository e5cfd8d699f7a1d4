import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, serve, settle } from "../fakes/fake-backend";
import { resetAccount, setAccountState } from "./account-store";
import { recordUsage, reportError, startPageTelemetry, windowCount } from "./page-telemetry";

let backend: ReturnType<typeof fakeBackend>;
let stop: () => void;

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  serve(backend, { "POST api/telemetry": () => ({}), "GET api/telemetry/events": () => ({ _: "note", app_started: { os: "" } }) });
  stop = startPageTelemetry();
});

afterEach(() => {
  stop();
  resetAccount();
  vi.unstubAllGlobals();
});

const sentEvents = () => backend.calls.filter((c) => c.url === "api/telemetry/events").map((c) => (c.body as { events: Array<{ name: string }> }).events[0].name);

describe("usage events", () => {
  it.each([true, false])("events before the privacy view wait, at most twenty, and go in order only with usage on (%s)", async (usage) => {
    for (let i = 1; i <= 21; i++) recordUsage(`e${i}`);
    await settle();
    expect(backend.calls).toHaveLength(0);
    setAccountState({ privacy: { usage, crash: false } });
    await settle();
    // The window's own opening was the first event recorded.
    expect(sentEvents()).toEqual(usage ? ["window_opened", ...Array.from({ length: 19 }, (_, i) => `e${i + 1}`)] : []);
    recordUsage("later");
    await settle();
    expect(sentEvents().includes("later")).toBe(usage);
  });
});

describe("error reports", () => {
  it("go only with crash reports on, and the twenty-first of the page's life does not", async () => {
    reportError("page", "Error", "off", "");
    setAccountState({ privacy: { crash: true } });
    for (let i = 0; i < 21; i++) reportError("page", "TypeError", `m${i}`, "s");
    await settle();
    const reports = backend.calls.filter((c) => c.url === "api/telemetry/errors");
    expect(reports).toHaveLength(20);
    expect(reports[0].body).toEqual({ reports: [{ kind: "page", type: "TypeError", message: "m0", stack: "s" }] });
  });

  it("a window error is reported with its error's name, message and stack", async () => {
    setAccountState({ privacy: { crash: true } });
    const error = new RangeError("too far");
    window.dispatchEvent(new ErrorEvent("error", { error, message: "ignored" }));
    await settle();
    const [call] = backend.calls.filter((c) => c.url === "api/telemetry/errors");
    expect(call.body).toEqual({ reports: [{ kind: "page", type: "RangeError", message: "too far", stack: error.stack }] });
  });
});

it.each([["w-3", 3], ["b-x1", 1], ["w-", 1]])("window %s counts %d", (label, n) => {
  expect(windowCount(label)).toBe(n);
});
