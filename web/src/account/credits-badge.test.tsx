import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, serve } from "../fakes/fake-backend";
import { resetAccount, setAccountState, type AccountStatus } from "./account-store";
import { CreditsBadge, OutOfCredits } from "./credits-badge";
import type { Guess } from "./credits";
import { sharedUsage, useCreditsWatch, usageEveryMs } from "./usage-watch";

let backend: ReturnType<typeof fakeBackend>;
let answer: Record<string, unknown>;
const signedIn: AccountStatus = { state: "signed_in", configured: true, signed_in: true, user: { email: "a@b.c" } };
const plan = { name: "Free", credits: 100, usd: 0 };

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  answer = { month: { credits: 97, left: 3.25 }, plan };
  serve(backend, { "GET api/model/usage": () => answer, "GET api/model/usage?": () => answer });
});

afterEach(() => {
  cleanup();
  resetAccount();
  sharedUsage.set(undefined);
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function Chat({ listed = true, guess }: { listed?: boolean; guess?: Guess }) {
  useCreditsWatch(listed, 0);
  return (
    <>
      <CreditsBadge />
      <OutOfCredits guess={guess} />
    </>
  );
}

const reads = () => backend.calls.filter((c) => c.url === "api/model/usage").length;

describe("credits badge", () => {
  it("shows what is left with one decimal under ten, and reads again each minute", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    setAccountState({ account: signedIn });
    render(<Chat />);
    const badge = await screen.findByRole("status", { name: "3.3 TulvoX credits left" });
    expect(badge.textContent).toContain("3.3 credits left");
    expect(badge.getAttribute("data-tip")).toBe("TulvoX credits left this month, of 100 on the Free plan");
    answer = { month: { left: 12.6 }, plan, extra: { left: 2 } };
    await act(() => vi.advanceTimersByTimeAsync(usageEveryMs));
    const next = await screen.findByRole("status", { name: "15 TulvoX credits left" });
    expect(next.getAttribute("data-tip")).toBe("13 left this month on the Free plan, and 2.0 you added");
  });

  it("clears when signed out, and reads nothing without the house agent", async () => {
    answer = { month: { left: 50 }, plan };
    setAccountState({ account: signedIn });
    const { rerender } = render(<Chat />);
    await screen.findByRole("status", { name: "50 TulvoX credits left" });
    act(() => setAccountState({ account: { state: "signed_out", configured: true, signed_in: false } }));
    expect(screen.queryByRole("status")).toBeNull();
    rerender(<Chat listed={false} />);
    act(() => setAccountState({ account: signedIn }));
    expect(reads()).toBe(1);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("a failed payment shows a button instead of the count", async () => {
    answer = { ...answer, billing: { payment_failed: true } };
    setAccountState({ account: signedIn });
    render(<Chat />);
    expect(await screen.findByRole("button", { name: "Payment failed" })).toBeTruthy();
  });
});

describe("out-of-credits notice", () => {
  it.each<[number, Guess | undefined, string | undefined]>([
    [2, { credits: 6, low: 4, high: 8, turns: 3, from: "project" }, "Turns like this have used about 6 credits here, and 2 are left."],
    [8, { credits: 6, low: 4, high: 8, turns: 3, from: "project" }, undefined],
  ])("%d left", async (left, guess, text) => {
    answer = { month: { left }, plan };
    setAccountState({ account: signedIn });
    render(<Chat guess={guess} />);
    await waitFor(() => expect(sharedUsage.get()).toBeDefined());
    if (text) expect(screen.getByText(text)).toBeTruthy();
    else expect(screen.queryByText(/are left/)).toBeNull();
  });
});
