import { describe, expect, it } from "vitest";
import { asUpdateState, noteLines, updateContent, upToDate, type Asked, type Restart, type UpdateState } from "./update-content";

const idle: UpdateState = { state: "idle", current: "0.1.130", checked: "2026-12-30T10:00:00Z" };
const ready: UpdateState = { state: "ready", current: "0.1.130", version: "0.1.131", notes: "- Faster\n" };
const failedInstall: UpdateState = { state: "failed", current: "0.1.130", version: "0.1.131", stage: "install" };
const since = (checked?: string): Asked => ({ kind: "since", since: checked });

describe("the pop-up's content", () => {
  // Each row names its case, then what the first matching row gives.
  const rows: Array<[string, UpdateState | undefined, Asked | undefined, Restart, string, string | undefined, string | undefined]> = [
    ["a restart now wins over everything", { ...ready, state: "failed" }, { kind: "unread" }, "now", "Restarting…", undefined, undefined],
    ["a stuck restart", ready, undefined, "stuck", "tulvolabs didn’t restart", "Quit tulvolabs and open it again to finish the update.", undefined],
    ["waiting for the work to finish", ready, undefined, "when_idle", "Restarts when the work finishes", "Then it updates to 0.1.131.", "cancel"],
    ["waiting is shown only while the update is ready", { ...idle, state: "off" }, undefined, "when_idle", "This build doesn’t update itself", "This is tulvolabs 0.1.130.", undefined],
    ["a 409 on the check reads as off over a failed state", { state: "failed" }, { kind: "off" }, "none", "This build doesn’t update itself", undefined, undefined],
    ["ready", ready, since("x"), "asking", "tulvolabs 0.1.131 is ready", "It installs when you quit, or now.", "restart"],
    ["downloading", { state: "downloading", version: "0.1.131", progress: 0.375 }, undefined, "none", "Downloading tulvolabs 0.1.131", "38%", "progress"],
    ["an install that failed", failedInstall, undefined, "none", "Couldn’t install tulvolabs 0.1.131", "tulvolabs 0.1.130 is still here. Download 0.1.131 from https://site.example and install it by hand.", "check-again"],
    ["a package signed with another key", { state: "failed", version: "0.1.131", stage: "download", error: "The signature was created with a different key than the one provided" }, since("x"), "none", "tulvolabs 0.1.131 was refused", "Its package isn’t signed with the tulvolabs key, so nothing was installed.", "check-again"],
    ["a package with a changed byte", { state: "failed", version: "0.1.131", stage: "download", error: "The signature verification failed" }, undefined, "none", "tulvolabs 0.1.131 was refused", "Its package isn’t signed with the tulvolabs key, so nothing was installed.", "check-again"],
    ["a download cut short", { state: "failed", version: "0.1.131", stage: "download", error: "Connection reset by peer" }, undefined, "none", "Couldn’t download tulvolabs 0.1.131", "Check your internet connection.", "try-again"],
    ["a check that failed", { state: "failed", stage: "check" }, undefined, "none", "Couldn’t check for updates", "Check your internet connection.", "try-again"],
    ["an unreadable state", undefined, { kind: "unread" }, "none", "Couldn’t check for updates", "Check your internet connection.", "try-again"],
    ["nothing read yet", undefined, undefined, "none", "Checking for updates…", undefined, undefined],
    ["looking again after an unreadable state", idle, { kind: "looking" }, "none", "Checking for updates…", "This is tulvolabs 0.1.130.", undefined],
    ["checking", { ...idle, state: "checking" }, undefined, "none", "Checking for updates…", "This is tulvolabs 0.1.130.", undefined],
    ["idle but no check newer than the one asked for", idle, since(idle.checked), "none", "Checking for updates…", "This is tulvolabs 0.1.130.", undefined],
    ["idle after a newer check", idle, since("2026-12-29T10:00:00Z"), "none", "You’re up to date", "This is tulvolabs 0.1.130.", "check-again"],
    ["idle with nothing asked", { state: "idle" }, undefined, "none", "You’re up to date", undefined, "check-again"],
  ];
  it.each(rows)("%s", (_, update, asked, restart, title, line, below) => {
    const content = updateContent(update, asked, restart, "https://site.example");
    expect([content.title, content.line, content.below]).toEqual([title, line, below]);
  });

  it("fills the bar to the rounded percentage and names the maker's site when the build sets none", () => {
    expect(updateContent({ state: "downloading", progress: 0.375 }, undefined, "none").percent).toBe(38);
    expect(updateContent(failedInstall, undefined, "none").line).toContain("from https://tulvolabs.io and");
  });

  it("counts a first check with no time yet as newer than none", () => {
    expect(upToDate({ state: "idle", checked: "t1" }, since(undefined))).toBe(true);
    expect(upToDate({ state: "idle" }, since(undefined))).toBe(false);
  });
});

describe("the notes", () => {
  it("drops the marks and the blanks around them, and the empty lines", () => {
    expect(noteLines("- Faster export\n *  Captions in Hindi \n\n  \n")).toEqual(["Faster export", "Captions in Hindi"]);
    expect(noteLines("A line with - inside\r\n-\n")).toEqual(["A line with - inside"]);
    expect(noteLines(undefined)).toEqual([]);
  });
});

describe("an update state from the backend", () => {
  it("keeps the known state and drops fields of the wrong type", () => {
    expect(asUpdateState({ state: "ready", version: "0.2", progress: "half", notes: 3 })).toEqual({ state: "ready", version: "0.2" });
    expect(asUpdateState({ state: "exploded" })).toBeUndefined();
    expect(asUpdateState(null)).toBeUndefined();
  });
});
