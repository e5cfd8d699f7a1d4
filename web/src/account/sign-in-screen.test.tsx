import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, settle, type Call } from "../fakes/fake-backend";
import { currentNotices, dismiss } from "../kit/notices";
import { onboardingShown } from "../agents/onboarding-shown";
import { resetAccount, setAccountState, type AccountStatus, type Pending } from "./account-store";
import { qrPath } from "./qr-code";
import { SignInOverlay } from "./sign-in-overlay";
import { doneAfterMs, SignInScreen } from "./sign-in-screen";

let backend: ReturnType<typeof fakeBackend>;

const waiting = (pending: Pending): AccountStatus => ({ state: "waiting", configured: true, signed_in: false, pending });
const codeSignIn: Pending = { method: "code", url: "https://id.test/device?c=1", user_code: "WDJB-MJHT", page: "https://tulvo.test/code/", expires: "2026-12-30T18:30:00Z" };

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
});

afterEach(() => {
  cleanup();
  resetAccount();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  currentNotices().forEach((n) => dismiss(n.id));
});

const show = (account?: AccountStatus, done = vi.fn(), leave?: () => void) => {
  if (account) setAccountState({ account });
  render(<SignInScreen done={done} leave={leave} />);
  return done;
};

describe("code screen", () => {
  it("shows the code page without scheme or slash and its QR code carries the code", () => {
    show(waiting(codeSignIn));
    expect(screen.getByText("On your phone or any computer, go to tulvo.test/code and enter:")).toBeTruthy();
    expect(screen.getByText("WDJB-MJHT")).toBeTruthy();
    const qr = screen.getByRole("img", { name: "A code to scan with your phone’s camera" });
    const { size, path } = qrPath("https://tulvo.test/code/?c=WDJB-MJHT");
    expect(qr.getAttribute("viewBox")).toBe(`0 0 ${size} ${size}`);
    expect(qr.querySelector("path")!.getAttribute("d")).toBe(path);
  });

  it("copy code writes the code and says so", async () => {
    const writeText = vi.fn(async () => undefined);
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    show(waiting(codeSignIn));
    fireEvent.click(screen.getByRole("button", { name: "Copy code" }));
    await settle();
    expect(writeText).toHaveBeenCalledWith("WDJB-MJHT");
    expect(currentNotices()[0].title).toBe("Copied");
  });
});

describe("QR code", () => {
  it("has a border of two light modules around the finder pattern", () => {
    const { size, path } = qrPath("https://tulvo.test/code/?c=WDJB-MJHT");
    expect((size - 4 - 17) % 4).toBe(0);
    const dark = new Set(path.split("M").filter(Boolean).map((s) => s.replace("h1v1h-1z", "")));
    for (let i = 0; i < size; i++) expect([dark.has(`${i} 0`), dark.has(`${i} 1`), dark.has(`0 ${i}`)]).toEqual([false, false, false]);
    for (let x = 2; x <= 8; x++) expect(dark.has(`${x} 2`)).toBe(true);
  });
});

describe("screens by state", () => {
  it("a browser sign-in shows the address in full and reopens the page", async () => {
    const opened = vi.fn();
    vi.stubGlobal("open", opened);
    show(waiting({ method: "browser", url: "https://id.test/authorize?state=abc", expires: "2026-12-30T18:30:00Z" }));
    expect(screen.getByText("https://id.test/authorize?state=abc").getAttribute("title")).toBe("https://id.test/authorize?state=abc");
    fireEvent.click(screen.getByRole("button", { name: "Open the page again" }));
    expect(opened).toHaveBeenCalledWith("https://id.test/authorize?state=abc", "_blank", "noopener");
  });

  it("an expired sign-in starts again with its own method", async () => {
    show({ ...waiting({ ...codeSignIn, error: "this sign-in expired: start again", expired: true }), state: "failed" });
    expect(screen.getByText("expired")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Start again" }));
    const [call] = await backend.requests(1);
    expect([call.url, call.body]).toEqual(["api/account/login", { method: "code" }]);
  });

  it("a failed sign-in asks again with the reason, and offers a code", async () => {
    show({ ...waiting({ method: "browser", url: "u", error: "access_denied" }), state: "failed" }, vi.fn(), vi.fn());
    expect(screen.getByText("Access_denied.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Not now" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Sign in with a code" }));
    const [call] = await backend.requests(1);
    expect(call.body).toEqual({ method: "code" });
  });

  it("without a leave callback there is no Not now, and a failed start says so", async () => {
    show({ state: "signed_out", configured: true, signed_in: false });
    expect(screen.queryByRole("button", { name: "Not now" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    const [call] = await backend.requests(1);
    expect(call.body).toEqual({ method: "browser" });
    call.answer(409, { error: "sign-in isn't set up in this build" });
    await vi.waitFor(() => expect(currentNotices()[0]?.title).toBe("That did not work"));
  });

  it("the welcome names the first word and calls done after its pause, restarting when signed in again", () => {
    vi.useFakeTimers();
    const signedIn: AccountStatus = { state: "signed_in", configured: true, signed_in: true, user: { name: "Ada Lovelace" } };
    const done = show(signedIn);
    expect(screen.getByText("Ada").tagName).toBe("B");
    act(() => vi.advanceTimersByTime(doneAfterMs - 1));
    expect(done).not.toHaveBeenCalled();
    act(() => setAccountState({ account: { state: "signed_out", configured: true, signed_in: false } }));
    act(() => setAccountState({ account: signedIn }));
    act(() => vi.advanceTimersByTime(doneAfterMs - 1));
    expect(done).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(done).toHaveBeenCalledOnce();
  });
});

describe("overlay", () => {
  it("Escape while a code sign-in waits cancels it on the backend before closing", async () => {
    setAccountState({ account: waiting(codeSignIn) });
    const close = vi.fn();
    render(<SignInOverlay close={close} />);
    expect(onboardingShown()).toBe(true);
    fireEvent.keyDown(window, { key: "Escape" });
    const [call]: Call[] = await backend.requests(1);
    expect([call.method, call.url]).toEqual(["POST", "api/account/cancel"]);
    expect(close).not.toHaveBeenCalled();
    call.answer(200, { state: "signed_out", configured: true, signed_in: false });
    await vi.waitFor(() => expect(close).toHaveBeenCalledOnce());
    cleanup();
    expect(onboardingShown()).toBe(false);
  });

  it("a finished sign-in closes without cancelling", async () => {
    vi.useFakeTimers();
    setAccountState({ account: { state: "signed_in", configured: true, signed_in: true, user: { email: "a@b.c" } } });
    const close = vi.fn();
    render(<SignInOverlay close={close} />);
    act(() => vi.advanceTimersByTime(doneAfterMs + 600));
    expect(close).toHaveBeenCalledOnce();
    expect(backend.calls).toHaveLength(0);
  });
});
