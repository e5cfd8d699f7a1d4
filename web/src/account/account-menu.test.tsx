import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, settle } from "../fakes/fake-backend";
import { currentNotices, dismiss } from "../kit/notices";
import { openSheet, openSheetNow } from "../sheets/sheet-store";
import { accountNow, askSignOut, resetAccount, setAccountState, type AccountStatus } from "./account-store";
import { AccountMenu, SignOutSheet } from "./account-menu";

let backend: ReturnType<typeof fakeBackend>;
const signedIn = (user = {}): AccountStatus => ({ state: "signed_in", configured: true, signed_in: true, user });
const signedOut: AccountStatus = { state: "signed_out", configured: true, signed_in: false };

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
});

afterEach(() => {
  cleanup();
  resetAccount();
  openSheet(undefined);
  vi.unstubAllGlobals();
  currentNotices().forEach((n) => dismiss(n.id));
});

async function openMenu() {
  const trigger = screen.getByRole("button", { name: "Account" });
  fireEvent.pointerDown(trigger, { pointerType: "mouse" });
  fireEvent.mouseDown(trigger);
  fireEvent.click(trigger, { detail: 1 });
  return screen.findByRole("menu");
}

const choose = (name: string) => {
  const item = screen.getByRole("menuitem", { name });
  fireEvent.click(item, { detail: 1 });
};

describe("account menu", () => {
  it("shows only while signed in, and goes when the account signs out elsewhere", () => {
    setAccountState({ account: signedOut });
    render(<AccountMenu />);
    expect(screen.queryByRole("button", { name: "Account" })).toBeNull();
    act(() => setAccountState({ account: signedIn({ email: "a@b.c" }) }));
    expect(screen.getByRole("button", { name: "Account" })).toBeTruthy();
    act(() => setAccountState({ account: signedOut }));
    expect(screen.queryByRole("button", { name: "Account" })).toBeNull();
  });

  it("names the account, opens settings and asks before signing out", async () => {
    setAccountState({ account: signedIn({ name: "Ada Lovelace", email: "ada@x.y", picture: "https://p.test/a.png" }) });
    render(<AccountMenu />);
    await openMenu();
    expect(screen.getByRole("menuitem", { name: "ada@x.y" }).getAttribute("aria-disabled")).toBe("true");
    choose("Account settings…");
    expect(openSheetNow()).toBe("app");
    await openMenu();
    choose("Sign out");
    expect(accountNow().leaving).toBe(true);
    expect(backend.calls).toHaveLength(0);
  });

  it("a user without name or e-mail reads Signed in, with the initial ?", async () => {
    setAccountState({ account: signedIn() });
    render(<AccountMenu />);
    expect(screen.getByRole("button", { name: "Account" }).textContent).toBe("?");
    await openMenu();
    expect(screen.getByRole("menuitem", { name: "Signed in" })).toBeTruthy();
  });

  it("a picture that fails to load shows the initial instead", () => {
    setAccountState({ account: signedIn({ name: "bo", picture: "https://p.test/broken.png" }) });
    render(<AccountMenu />);
    const img = screen.getByRole("button", { name: "Account" }).querySelector("img")!;
    expect(img.getAttribute("referrerpolicy")).toBe("no-referrer");
    fireEvent.error(img);
    expect(screen.getByRole("button", { name: "Account" }).textContent).toBe("B");
  });
});

describe("sign-out question", () => {
  it("Cancel sends nothing and leaves the account signed in", async () => {
    setAccountState({ account: signedIn() });
    render(<SignOutSheet />);
    act(askSignOut);
    fireEvent.click(await screen.findByRole("button", { name: "Cancel" }));
    expect(accountNow().leaving).toBe(false);
    await settle();
    expect(backend.calls).toHaveLength(0);
    expect(accountNow().account?.signed_in).toBe(true);
  });

  it("Sign out closes first, then signs out and keeps the answer", async () => {
    setAccountState({ account: signedIn() });
    render(<SignOutSheet />);
    act(askSignOut);
    expect(await screen.findByText("Sign out of tulvolabs?")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    expect(accountNow().leaving).toBe(false);
    const [call] = await backend.requests(1);
    expect([call.method, call.url, call.body]).toEqual(["POST", "api/account/logout", {}]);
    call.answer(200, signedOut);
    await waitFor(() => expect(accountNow().account).toEqual(signedOut));
  });

  it("a failed sign-out says so and keeps the account as it was", async () => {
    setAccountState({ account: signedIn() });
    render(<SignOutSheet />);
    act(askSignOut);
    fireEvent.click(await screen.findByRole("button", { name: "Sign out" }));
    const [call] = await backend.requests(1);
    call.answer(500, { error: "disk full" });
    await waitFor(() => expect(currentNotices()[0]?.title).toBe("That did not work"));
    expect(accountNow().account?.signed_in).toBe(true);
  });
});
