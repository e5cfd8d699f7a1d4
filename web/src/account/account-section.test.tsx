import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, settle } from "../fakes/fake-backend";
import { currentNotices, dismiss } from "../kit/notices";
import { accountNow, resetAccount, setAccountState, type AccountStatus } from "./account-store";
import { AccountSection } from "./account-section";

let backend: ReturnType<typeof fakeBackend>;

const signedIn = (user = {}, more: Partial<AccountStatus> = {}): AccountStatus => ({ state: "signed_in", configured: true, signed_in: true, user, ...more });
const month = { month: { credits: 40, left: 60, resets: "2027-01-01T00:00:00Z" }, plan: { name: "Free", credits: 100, usd: 0 } };
const devices = [
  { id: "d1", name: "studio", os: "linux", app_version: "1.0", this: true },
  { id: "d2", os: "darwin" },
];

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
});

afterEach(() => {
  cleanup();
  resetAccount();
  vi.unstubAllGlobals();
  currentNotices().forEach((n) => dismiss(n.id));
});

function show(account: AccountStatus, routes: Record<string, () => unknown> = {}) {
  serve(backend, { "GET api/model/usage": () => month, "GET api/account/devices": () => ({ devices }), ...routes });
  setAccountState({ account });
  render(<AccountSection />);
}

const count = (url: string) => backend.calls.filter((c) => c.url === url).length;

describe("account line", () => {
  it("is absent for a build without sign-in", () => {
    setAccountState({ account: { state: "off", configured: false, signed_in: false } });
    render(<AccountSection />);
    expect(screen.queryByText("Account")).toBeNull();
  });

  it.each([
    [{ email: "a@b.c" }, false, "a@b.c", "tulvolabs account"],
    [{ name: "Ada L", email: "a@b.c" }, true, "Ada L", "a@b.c · until the editor quits"],
    [{}, false, "Signed in", "tulvolabs account"],
  ])("%o (this run only: %s) shows %s over %s", async (user, thisRun, name, line) => {
    show(signedIn(user, { this_run_only: thisRun }));
    expect(screen.getByText(name)).toBeTruthy();
    expect(screen.getByText(line)).toBeTruthy();
    await settle();
  });

  it("a code sign-in under way shows where to type the code, and cancels", async () => {
    show({ state: "waiting", configured: true, signed_in: false, pending: { method: "code", user_code: "QX-12", page: "https://tulvo.test/code" } }, {
      "POST api/account/cancel": () => ({ state: "signed_out", configured: true, signed_in: false }),
    });
    expect(screen.getByText("Enter this code at tulvo.test/code")).toBeTruthy();
    expect(screen.getByText("QX-12")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.getByText("Not signed in")).toBeTruthy());
    expect(count("api/model/usage")).toBe(0);
  });

  it("an expired sign-in starts again with the same method; signed out asks for the sign-in sheet", async () => {
    show({ state: "failed", configured: true, signed_in: false, pending: { method: "code", error: "this sign-in expired: start again", expired: true } }, {
      "POST api/account/login": () => ({}),
      "GET api/account": () => ({ state: "signed_out", configured: true, signed_in: false }),
    });
    expect(screen.getByText("This sign-in expired.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Start again" }));
    await waitFor(() => expect(screen.getByText("Not signed in")).toBeTruthy());
    expect(backend.calls[0].body).toEqual({ method: "code" });
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect(accountNow().asking).toBe(true);
  });
});

describe("credits and devices", () => {
  it("shows the month's credits and the devices, this one marked and the others removable", async () => {
    show(signedIn({ email: "a@b.c" }), { "DELETE api/account/devices/d2": () => signedIn({ email: "a@b.c" }) });
    expect(await screen.findByText("60 of 100 left")).toBeTruthy();
    expect(screen.getByText("They come back on January 1.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "See plans" })).toBeTruthy();
    const list = await screen.findByRole("list", { name: "Devices" });
    expect(list.querySelectorAll("li")).toHaveLength(2);
    expect(screen.getByText("This computer")).toBeTruthy();
    expect(screen.getAllByRole("button", { name: "Remove" })).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    await waitFor(() => expect(list.querySelectorAll("li")).toHaveLength(1));
    expect(screen.getByText("studio")).toBeTruthy();
  });

  it("the same failure of both lists shows once, and Try again reads both", async () => {
    let fail = true;
    show(signedIn({ email: "a@b.c" }), {
      "GET api/model/usage": () => (fail ? new Reply(502, { error: "Couldn't reach tulvolabs: dial tcp: refused" }) : month),
      "GET api/account/devices": () => (fail ? new Reply(502, { error: "Couldn't reach tulvolabs: dial tcp: refused" }) : { devices }),
    });
    const row = await screen.findByRole("status");
    expect(row.textContent).toContain("Couldn’t reach tulvolabs. Check your internet connection.");
    expect(row.textContent!.match(/Couldn’t reach/g)).toHaveLength(1);
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("60 of 100 left")).toBeTruthy();
    await waitFor(() => expect(screen.queryByRole("status")).toBeNull());
    expect([count("api/model/usage"), count("api/account/devices")]).toEqual([2, 2]);
  });

  it("credits read once then unreachable keep their figures without a fault", async () => {
    let fail = false;
    show(signedIn({ email: "a@b.c" }), { "GET api/model/usage": () => (fail ? new Reply(502, { error: "unreachable" }) : month) });
    expect(await screen.findByText("60 of 100 left")).toBeTruthy();
    fail = true;
    act(() => void window.dispatchEvent(new Event("focus")));
    await waitFor(() => expect(count("api/model/usage")).toBe(2));
    await settle();
    expect(screen.getByText("60 of 100 left")).toBeTruthy();
    expect(screen.queryByRole("status")).toBeNull();
  });

  it.each([
    ["a paid plan manages it", { ...month, plan: { name: "Pro", credits: 1000, usd: 20 } }, "Manage plan", "billing"],
    ["added credits left", { ...month, extra: { left: 12.4, next_expiry: "2027-06-30T12:00:00Z" }, packs: { on: true, can_buy: true, credits: 500, usd: 10 } }, "Add credits", "credits"],
  ])("%s", async (_, usage, button, page) => {
    show(signedIn({ email: "a@b.c" }), { "GET api/model/usage": () => usage, "POST api/account/open": () => ({ url: "x" }) });
    fireEvent.click(await screen.findByRole("button", { name: button }));
    await waitFor(() => expect(backend.calls.some((c) => c.url === "api/account/open" && (c.body as { page: string }).page === page)).toBe(true));
  });

  it.each([
    ["credits added", { extra: { left: 12.4, next_expiry: "2027-06-30T12:00:00Z" }, packs: { on: true, can_buy: false } }, "12 left, used once this month’s run out. Next to expire: June 30, 2027."],
    ["packs on sale", { packs: { on: true, can_buy: true, credits: 500, usd: 10 } }, "500 for $10, used once a month’s run out. Kept for a year."],
    ["neither", { packs: { on: true, can_buy: false } }, undefined],
  ])("added credits, %s", async (_, more, line) => {
    show(signedIn({ email: "a@b.c" }), { "GET api/model/usage": () => ({ ...month, ...more }) });
    await screen.findByText("60 of 100 left");
    if (line) expect(screen.getByText(line)).toBeTruthy();
    else expect(screen.queryByText("Added credits")).toBeNull();
  });
});
