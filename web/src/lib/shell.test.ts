import { afterEach, describe, expect, it, vi } from "vitest";
import { focusWindow, notify, onShellOrigin, openWindow, quitAnswer, serviceState, windowLabel } from "./shell";

type Shell = { invoke: (command: string, args?: unknown) => Promise<unknown>; metadata?: unknown };
const install = (shell: Shell) => ((window as unknown as { __tulvoShell: Shell }).__tulvoShell = shell);

afterEach(() => {
  delete (window as unknown as { __tulvoShell?: Shell }).__tulvoShell;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  sessionStorage.clear();
});

describe("inside the shell", () => {
  it("a failing command answers nothing or false instead of failing", async () => {
    install({ invoke: async () => Promise.reject(new Error("denied")) });
    expect(await serviceState()).toBeUndefined();
    expect(await focusWindow("w-1")).toBe(false);
    expect(await notify("Done", "Render finished")).toBe(false);
  });

  it("focus and notify are true only for an answer of exactly true", async () => {
    install({ invoke: async (command) => (command === "window_focus" ? "yes" : true) });
    expect(await focusWindow("w-2")).toBe(false);
    expect(await notify("Done", "Render finished")).toBe(true);
  });

  it("the window label comes from the shell; the quit answer clears the flag first", async () => {
    const calls: unknown[] = [];
    install({ invoke: async (c, a) => void calls.push([c, a]), metadata: { currentWindow: { label: "w-3" } } });
    expect(windowLabel()).toBe("w-3");
    (window as unknown as { __tulvoQuitAsked?: boolean }).__tulvoQuitAsked = true;
    quitAnswer("keep");
    expect("__tulvoQuitAsked" in window).toBe(false);
    expect(calls).toEqual([["app_quit_answer", { choice: "keep" }]]);
  });
});

describe("outside the shell", () => {
  it("opens a new tab with no opener and cannot focus", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    openWindow("p1", "http://127.0.0.1:9/p/p1/");
    expect(open).toHaveBeenCalledWith("http://127.0.0.1:9/p/p1/", "_blank", "noopener");
    expect(await focusWindow("w-1")).toBe(false);
  });

  it("asks the browser once for permission and shows nothing when refused", async () => {
    const shown = vi.fn();
    const permission = { value: "default" as NotificationPermission };
    const requestPermission = vi.fn(async () => (permission.value = "denied"));
    class FakeNotification {
      static get permission() {
        return permission.value;
      }
      static requestPermission = requestPermission;
      constructor(title: string, options: NotificationOptions) {
        shown(title, options);
      }
    }
    vi.stubGlobal("Notification", FakeNotification);
    expect(await notify("Done", "Render finished")).toBe(false);
    expect(await notify("Done", "Render finished")).toBe(false);
    expect(requestPermission).toHaveBeenCalledTimes(1);
    expect(shown).not.toHaveBeenCalled();
    permission.value = "granted";
    expect(await notify("Done", "Render finished")).toBe(true);
    expect(shown).toHaveBeenCalledWith("Done", { body: "Render finished" });
  });

  it("a tab keeps its label across reloads; another tab draws its own", () => {
    const first = windowLabel();
    expect(first).toMatch(/^b-[0-9a-z]{1,6}$/);
    expect(windowLabel()).toBe(first);
    sessionStorage.clear();
    expect(windowLabel()).not.toBe(first);
  });

  it("without session storage the label is b-0", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("blocked");
    });
    expect(windowLabel()).toBe("b-0");
  });

  it.each([
    ["tulvo://localhost/", true],
    ["http://tulvo.localhost/", true],
    ["http://127.0.0.1:47620/?home", false],
  ])("%s is the shell's own origin: %s", (address, own) => {
    expect(onShellOrigin(new URL(address))).toBe(own);
  });
});
