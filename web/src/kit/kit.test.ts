import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keyShortcut, onMac, shownKey } from "./keys";
import { currentNotices, dismiss, notify, notifyFailure, setGlobalRetry, timeouts } from "./notices";
import { absoluteAddress, classList, clamp, leftToRight } from "./small";

describe("key labels", () => {
  it.each([
    ["Ctrl+Shift+K", false, "Ctrl+Shift+K", "Control+Shift+K"],
    ["Ctrl+Shift+K", true, "⇧⌘K", "Meta+Shift+K"],
    ["Shift+Alt+Ctrl+Z", true, "⌥⇧⌘Z", "Shift+Alt+Meta+Z"],
    ["Ctrl++", false, "Ctrl++", undefined],
    ["Esc", false, "Esc", "Escape"],
    ["Alt+↑", false, "Alt+↑", "Alt+ArrowUp"],
    ["Ctrl+−", false, "Ctrl+−", "Control+-"],
    ["F12", false, "F12", "F12"],
    ["Ctrl+k", false, "Ctrl+k", "Control+K"],
    ["Hyper+K", false, "Hyper+K", undefined],
    ["Ctrl+Wheel", false, "Ctrl+Wheel", undefined],
  ])("%s (mac %s)", (text, mac, shown, attribute) => {
    expect(shownKey(text, mac)).toBe(shown);
    expect(keyShortcut(text, mac)).toBe(attribute);
  });

  it("finds a Mac from the platform, else the user agent", () => {
    expect(onMac({ platform: "MacIntel", userAgent: "" })).toBe(true);
    expect(onMac({ platform: "", userAgent: "Mozilla/5.0 (iPad; CPU OS 17_0)" })).toBe(true);
    expect(onMac({ platform: "Win32", userAgent: "Mozilla/5.0 (Macintosh)" })).toBe(false);
  });
});

describe("small helpers", () => {
  it("joins truthy classes, clamps, wraps in marks and resolves addresses", () => {
    expect(classList("a", false, undefined, "b", 0, "")).toBe("a b");
    expect([clamp(-1, 0, 5), clamp(9, 0, 5), clamp(3, 0, 5)]).toEqual([0, 5, 3]);
    expect(leftToRight("C:\\x")).toBe("\u200eC:\\x\u200e");
    expect(absoluteAddress("api/x")).toBe(new URL("api/x", document.baseURI).href);
    expect(absoluteAddress("http://[bad")).toBe("http://[bad");
  });
});

describe("notices", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    currentNotices().forEach((n) => dismiss(n.id));
    setGlobalRetry(undefined);
    vi.useRealTimers();
  });

  it("four in quick succession: only the newest three show, newest first", () => {
    ["one", "two", "three", "four"].forEach((t) => notify(t));
    expect(currentNotices().map((n) => n.title)).toEqual(["four", "three", "two"]);
  });

  it.each([
    ["news", {}, timeouts.news],
    ["undo", { undo: () => undefined }, timeouts.undo],
    ["failure", { bad: true }, timeouts.failure],
    ["action", { action: { label: "Open", run: () => undefined } }, timeouts.action],
  ])("a %s notice goes after its time", (_kind, options, timeout) => {
    notify("x", options);
    vi.advanceTimersByTime(timeout - 1);
    expect(currentNotices()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(currentNotices()).toHaveLength(0);
  });

  it("undo runs the function and then says Undone; an action notice offers Later", () => {
    const undone = vi.fn();
    notify("Clip deleted", { undo: undone });
    currentNotices()[0].action!.run();
    expect(undone).toHaveBeenCalledOnce();
    expect(currentNotices()[0].title).toBe("Undone");
    notify("Render done", { action: { label: "Show", run: () => undefined } });
    expect(currentNotices()[0].data.later).toBe("Later");
  });

  it("a page request failure says the editor stopped answering, with no line and the global retry", () => {
    const retry = vi.fn();
    setGlobalRetry(retry);
    notifyFailure(new TypeError("Failed to fetch"), "Couldn’t save.");
    const [notice] = currentNotices();
    expect(notice).toMatchObject({ title: "The editor stopped answering.", priority: "high", data: { bad: true } });
    expect(notice.description).toBeUndefined();
    notice.action!.run();
    expect(retry).toHaveBeenCalledOnce();
  });

  it("another failure shows the fallback, the message as a sentence and no retry unless given", () => {
    notifyFailure(new Error("disk full"), "Couldn’t save.");
    expect(currentNotices()[0]).toMatchObject({ title: "Couldn’t save.", description: "Disk full." });
    expect(currentNotices()[0].action).toBeUndefined();
  });
});
