import { act, cleanup, render, screen } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { setProject } from "../state/address";
import { runMenu } from "../app/root";
import { initialState, merge } from "../state/store";
import { dispatchKey } from "../flows/keyboard";
import { currentNotices, dismiss } from "../kit/notices";
import { SheetHost } from "./sheet-host";
import { openSheet, openSheetNow } from "./sheet-store";
import { timeline } from "../lib/records.fixture";

const ctrlN = () => dispatchKey(new KeyboardEvent("keydown", { key: "n", code: "KeyN", ctrlKey: true, cancelable: true }));
const menu = (id: string) => () => runMenu(id);

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  openSheet(undefined);
  setProject(undefined);
  currentNotices().forEach((n) => dismiss(n.id));
});

describe("what opens the project and timeline sheets", () => {
  it.each<[string, "pro" | "lite", boolean, () => void, string | undefined, boolean]>([
    ["file.settings", "pro", true, menu("file.settings"), "project", false],
    ["file.settings without a project", "pro", false, menu("file.settings"), undefined, false],
    ["file.new-timeline", "pro", true, menu("file.new-timeline"), "new-timeline", false],
    ["file.new-timeline without a project", "pro", false, menu("file.new-timeline"), "new-project", false],
    ["file.new-timeline in Lite", "lite", true, menu("file.new-timeline"), undefined, true],
    ["file.new-timeline in Lite without a project", "lite", false, menu("file.new-timeline"), "new-project", false],
    ["file.import-timeline in Lite", "lite", true, menu("file.import-timeline"), undefined, true],
    ["file.timeline-settings", "pro", true, menu("file.timeline-settings"), "timeline", false],
    ["file.timeline-settings without a project", "pro", false, menu("file.timeline-settings"), undefined, false],
    ["Ctrl+N", "pro", true, ctrlN, "new-timeline", false],
    ["Ctrl+N without a project", "pro", false, ctrlN, "new-project", false],
    ["Ctrl+N in Lite", "lite", true, ctrlN, undefined, true],
  ])("%s", (_, mode, project, trigger, sheet, toast) => {
    merge({ ...initialState(), app: { mode } });
    setProject(project ? "p1" : undefined);
    trigger();
    expect(openSheetNow()).toBe(sheet);
    const notice = currentNotices().find((n) => n.title === "Lite shows one timeline");
    expect(notice !== undefined).toBe(toast);
    if (toast) expect(notice?.description).toBe("New and imported timelines open in Pro. Switch to Pro in Settings.");
  });
});

describe("the sheet host", () => {
  // A sheet's code is loaded the first time it opens.
  beforeAll(() => import("../app/later-parts"));
  const project = { name: "Trip" };
  const tl = timeline({ id: "t1" });
  it.each<[string, Partial<Parameters<typeof merge>[0]>, string | undefined]>([
    ["project", { project }, "Project settings"],
    ["project-agent", { project }, "Project settings"],
    ["project", {}, undefined],
    ["new-timeline", { project }, "New timeline"],
    ["new-timeline", {}, undefined],
    ["timeline", { project, tl }, "Timeline settings"],
    ["timeline", { project }, undefined],
    ["something-else", { project, tl }, undefined],
  ])("%s with %j shows %s", async (name, state, title) => {
    vi.stubGlobal("fetch", () => new Promise(() => {}));
    vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
    merge({ ...initialState(), project: undefined, tl: undefined, app: { mode: "pro" }, ...state });
    render(createElement(SheetHost));
    await act(async () => openSheet(name));
    expect(screen.queryByRole("dialog")?.querySelector(".sheet-title")?.textContent).toBe(title);
  });
});
