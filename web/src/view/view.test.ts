import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, serve } from "../fakes/fake-backend";
import { switchProject } from "../loading/project";
import { readRunsAndAgents } from "../loading/runs";
import { timeline } from "../lib/records.fixture";
import { merge } from "../state/store";
import {
  forgetLayout, groupSignature, layoutKey, narrowedChat, readLayout, useStored, writeLayout, type LayoutRecord,
} from "./layouts";
import { initialView, pageKey, setThread, setView, viewNow } from "./view";

const leaf = (...views: string[]) => ({ type: "leaf", data: { id: views.join(), views }, size: 100 });
const layoutOf = (...groups: string[][]) =>
  ({ grid: { root: { type: "branch", data: groups.map((g) => leaf(...g)) }, width: 1, height: 1, orientation: "HORIZONTAL" }, panels: {} }) as unknown as LayoutRecord["layout"];
const shipped = [["media"], ["viewer", "source"], ["chat"]];

describe("view store", () => {
  beforeEach(() => vi.stubGlobal("fetch", fakeBackend().fetch));
  afterEach(() => vi.unstubAllGlobals());

  it("stores the page it is set to and starts on it", () => {
    setView({ page: "deliver" });
    expect(localStorage.getItem(pageKey)).toBe("deliver");
    expect(initialView().page).toBe("deliver");
    localStorage.setItem(pageKey, "bogus");
    expect(initialView().page).toBe("edit");
  });

  it("switching from A to B and back restores A's page, marks, selection and thread; B first keeps the page", () => {
    switchProject("A");
    setView({ page: "media", recIn: 10, recOut: 40, sel: ["c1"], thread: "t7", ppf: 3, snap: false });
    switchProject("B");
    expect(viewNow()).toMatchObject({ page: "media", sel: [], ppf: 0, snap: false });
    expect(viewNow().recIn).toBeUndefined();
    expect(viewNow().thread).toBeUndefined();
    setView({ page: "deliver", sel: ["x"] });
    switchProject("A");
    expect(viewNow()).toMatchObject({ page: "media", recIn: 10, recOut: 40, sel: ["c1"], thread: "t7", ppf: 3 });
    switchProject("B");
    expect(viewNow()).toMatchObject({ page: "deliver", sel: ["x"] });
  });
});

describe("the latest conversation of a project", () => {
  // t1's last run continues the conversation r5; r9 is the only one on t2.
  const runs = [
    { id: "r1", thread: "r1", timeline: "t1" },
    { id: "r5", thread: "r5", timeline: "t1" },
    { id: "r9", thread: "r9", timeline: "t2" },
    { id: "r6", thread: "r5", timeline: "t1" },
  ];
  beforeEach(() => {
    const backend = fakeBackend();
    vi.stubGlobal("fetch", backend.fetch);
    serve(backend, { "GET api/agent/runs": () => runs, "GET api/proposals": () => [], "GET api/agents": () => ({ harnesses: [] }) });
  });
  afterEach(() => vi.unstubAllGlobals());

  it("shows on the first read of its runs only, on the open timeline, even when the timeline comes after them", async () => {
    switchProject("first-a");
    merge({ tl: timeline({ id: "t1" }) });
    await readRunsAndAgents();
    expect(viewNow().thread).toBe("r5");
    setThread(undefined);
    await readRunsAndAgents();
    expect(viewNow().thread).toBeUndefined();

    switchProject("first-b");
    merge({ tl: undefined });
    await readRunsAndAgents();
    expect(viewNow().thread).toBeUndefined();
    merge({ tl: timeline({ id: "t2" }) });
    expect(viewNow().thread).toBe("r9");
  });

  it("leaves a conversation already shown, and a timeline without runs shows none", async () => {
    switchProject("first-c");
    setThread("mine");
    merge({ tl: timeline({ id: "t1" }) });
    await readRunsAndAgents();
    expect(viewNow().thread).toBe("mine");
    switchProject("first-d");
    merge({ tl: timeline({ id: "t3" }) });
    await readRunsAndAgents();
    expect(viewNow().thread).toBeUndefined();
  });
});

describe("stored layouts", () => {
  beforeEach(() => localStorage.clear());

  it("a narrow default layout is rebuilt for a wide window; the artist's own is kept at any width", () => {
    writeLayout("edit", { layout: layoutOf(...shipped), narrow: true, own: false });
    const stored = readLayout("edit", shipped);
    expect(localStorage.getItem("tulvo-editor:layout:2:edit")).not.toBeNull();
    expect(useStored(stored, 1500)).toBe(true);
    expect(useStored(stored, 1920)).toBe(false);
    writeLayout("edit", { layout: layoutOf(...shipped), narrow: true, own: true });
    expect(useStored(readLayout("edit", shipped), 1920)).toBe(true);
    expect(useStored(undefined, 1920)).toBe(false);
  });

  it.each([
    ["the shipped groups in another order", [["source", "viewer"], ["chat"], ["media"]], false],
    ["a panel moved to another group", [["media", "chat"], ["viewer", "source"]], true],
  ])("an older bare layout with %s is wide and own=%s", (_name, groups, own) => {
    localStorage.setItem(layoutKey("edit"), JSON.stringify(layoutOf(...groups)));
    expect(readLayout("edit", shipped)).toMatchObject({ narrow: false, own });
  });

  it("unreadable text counts as none, and reset forgets only that page", () => {
    localStorage.setItem(layoutKey("media"), "{broken");
    expect(readLayout("media", shipped)).toBeUndefined();
    writeLayout("edit", { layout: layoutOf(["a"]), narrow: false, own: true });
    writeLayout("deliver", { layout: layoutOf(["b"]), narrow: false, own: true });
    forgetLayout("edit");
    expect(readLayout("edit", shipped)).toBeUndefined();
    expect(readLayout("deliver", shipped)).toBeDefined();
  });

  it("groups compare as sorted panel ids", () => {
    expect(groupSignature(layoutOf(["b", "a"], ["c"]))).toBe("a+b,c");
  });

  it.each([
    [700, 1400, 350],
    [440, 1000, undefined],
    [700, 1800, 400],
    [600, 1800, undefined],
    [480, 900, 300],
    [1396, 1400, undefined],
    [300, 1400, undefined],
  ])("a chat %i px wide in a %i px dock becomes %s", (chat, dock, width) => {
    expect(narrowedChat(chat, dock)).toBe(width);
  });
});
