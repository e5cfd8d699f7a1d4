import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, settle } from "../fakes/fake-backend";
import { dispatch } from "../loading/events";
import { ApiError } from "../state/requests";
import { accountNow, openAccountPage, removeDevice, resetAccount, signIn, siteKey, startAccount, type AccountStatus } from "./account-store";

let backend: ReturnType<typeof fakeBackend>;

const signedOut: AccountStatus = { state: "signed_out", configured: true, signed_in: false, device: "d1" };
const signedIn: AccountStatus = { state: "signed_in", configured: true, signed_in: true, device: "d1", user: { id: "u", email: "a@b.c" } };

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
});

afterEach(() => {
  resetAccount();
  vi.unstubAllGlobals();
  localStorage.clear();
});

const asked = () => backend.calls.map((c) => `${c.method} ${c.url}`);

describe("start", () => {
  it("reads the account and privacy, then follows the event stream", async () => {
    serve(backend, { "GET api/account": () => signedOut, "GET api/telemetry": () => ({ crash: false, usage: true }) });
    startAccount();
    await settle();
    await settle();
    expect(accountNow().account).toEqual(signedOut);
    expect(accountNow().privacy).toEqual({ crash: false, usage: true });

    dispatch({ type: "account", account: signedIn, why: "signed_in" });
    expect(accountNow().account).toEqual(signedIn);
    dispatch({ type: "telemetry", telemetry: { crash: true, usage: false } });
    expect(accountNow().privacy).toEqual({ crash: true, usage: false });
  });

  it("reads the agent list again when the sign-in flips, not on the first answer", async () => {
    serve(backend, { "GET api/account": () => signedOut, "GET api/telemetry": () => ({}), "GET api/agents": () => ({ harnesses: [] }) });
    startAccount();
    await settle();
    await settle();
    expect(asked()).not.toContain("GET api/agents");
    dispatch({ type: "account", account: { ...signedOut, state: "waiting", pending: { method: "code" } }, why: "pending" });
    expect(asked()).not.toContain("GET api/agents");
    dispatch({ type: "account", account: signedIn, why: "signed_in" });
    await settle();
    expect(asked().filter((a) => a === "GET api/agents")).toHaveLength(1);
  });

  it("failed reads leave the account unknown", async () => {
    serve(backend, { "GET api/account": () => new Reply(500, { error: "broken" }), "GET api/telemetry": () => new Reply(500) });
    startAccount();
    await settle();
    await settle();
    expect(accountNow().account).toBeUndefined();
    expect(accountNow().privacy).toBeUndefined();
  });
});

describe("calls", () => {
  it("sign in posts the method and keeps the account read after it", async () => {
    const waiting = { ...signedOut, state: "waiting", pending: { method: "code", user_code: "ABCD" } };
    serve(backend, { "POST api/account/login": () => waiting.pending, "GET api/account": () => waiting });
    await signIn("code");
    expect(backend.calls.map((c) => [c.method, c.url, c.body])).toEqual([
      ["POST", "api/account/login", { method: "code" }],
      ["GET", "api/account", undefined],
    ]);
    expect(accountNow().account).toEqual(waiting);
  });

  it("a device id is sent as one path segment and the answer kept", async () => {
    serve(backend, { "DELETE api/account/devices/": () => signedOut });
    await removeDevice("a/b c?");
    expect(backend.calls[0].url).toBe("api/account/devices/a%2Fb%20c%3F");
    expect(accountNow().account).toEqual(signedOut);
  });

  it("a refusal throws the answer's error text with its status", async () => {
    serve(backend, { "POST api/account/login": () => new Reply(409, { error: "sign-in isn't set up in this build" }) });
    const error = await signIn().catch((e) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect([error.message, error.status]).toEqual(["sign-in isn't set up in this build", 409]);
    expect(accountNow().account).toBeUndefined();
  });

  it("a maker page opens in a new tab from a plain browser with the site set, else through the backend", async () => {
    const opened = vi.fn();
    vi.stubGlobal("open", opened);
    serve(backend, { "POST api/account/open": () => ({ url: "x" }) });
    await openAccountPage("credits");
    expect(backend.calls.map((c) => c.body)).toEqual([{ page: "credits" }]);
    localStorage.setItem(siteKey, "https://site.example/");
    await openAccountPage("credits");
    expect(opened).toHaveBeenCalledWith("https://site.example/api/account/checkout?plan=pack", "_blank", "noopener");
    expect(backend.calls).toHaveLength(1);
  });
});
