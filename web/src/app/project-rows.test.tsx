import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { currentNotices, dismiss } from "../kit/notices";
import { viewNow } from "../view/view";
import { projectId, setProject } from "../state/address";
import { fakeBackend, serve, settle, type Call } from "../fakes/fake-backend";
import {
  goToProject,
  openRecentProject,
  projectSideText,
  ProjectRows,
  readSummary,
  steppedProject,
  whereShown,
  type ProjectSummary,
} from "./project-rows";
import { raiseGeneration } from "../state/requests";
import { initialState, merge } from "../state/store";

type Shell = { invoke: (command: string, args?: unknown) => Promise<unknown>; metadata?: unknown };
const shellCalls: unknown[][] = [];
function installShell(focuses: boolean): void {
  const invoke = async (command: string, args?: unknown) => {
    shellCalls.push([command, args]);
    return command === "window_focus" ? focuses : undefined;
  };
  (window as unknown as { __tulvoShell: Shell }).__tulvoShell = { invoke, metadata: { currentWindow: { label: "w-1" } } };
}

let backend: ReturnType<typeof fakeBackend>;
const sent = (method: string, url: string) => backend.calls.filter((c) => c.method === method && c.url === url);

function start(routes: Record<string, (call: Call) => unknown> = {}): void {
  serve(backend, { "GET api/app": () => ({ project: null, open: [] }), "GET api/runtime": () => ({ components: [] }), ...routes });
}

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  raiseGeneration();
  merge(initialState());
  setProject("p1");
  shellCalls.length = 0;
  currentNotices().forEach((n) => dismiss(n.id));
});
afterEach(() => {
  cleanup();
  delete (window as unknown as { __tulvoShell?: Shell }).__tulvoShell;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const summary = (fields: Record<string, unknown>): ProjectSummary => readSummary({ id: "p2", name: "Promo", path: "/films/promo", ...fields });

describe("where a project is shown and its side text", () => {
  it.each([
    ["this window's project", { id: "p1", windows: [{ label: "w-9", n: 3 }] }, "this window"],
    ["one another window shows", { windows: [{ label: "w-1", n: 1 }, { label: "w-2", n: 2 }] }, "window 2"],
    ["a render, shown nowhere else", { state: "rendering", render: 0.456, windows: [{ label: "w-1", n: 1 }] }, "Rendering 46%"],
    ["a render without progress", { state: "rendering" }, "Rendering 0%"],
    ["a render in another window", { state: "rendering", render: 0.5, windows: [{ label: "w-4", n: 4 }] }, "window 4"],
    ["an idle one", { state: "idle" }, ""],
    ["an unknown state", { state: "sleeping" }, ""],
    ["one that needs the artist", { state: "needs" }, "Needs you"],
    ["one that failed", { state: "failed" }, "Failed"],
  ])("%s", (_name, fields, text) => {
    expect(projectSideText(summary(fields), whereShown(summary(fields), "p1", "w-1"))).toBe(text);
  });
});

describe("stepping through the open projects", () => {
  it.each([
    [["p1", "p2", "p3"], "p1", 1, "p2"],
    [["p1", "p2", "p3"], "p3", 1, "p1"],
    [["p1", "p2", "p3"], "p1", -1, "p3"],
    [["p1", "p2"], undefined, 1, "p1"],
    [["p1", "p2"], undefined, -1, "p2"],
    [["p1"], "p1", 1, undefined],
    [[], "p1", 1, undefined],
  ])("%j from %s by %i goes to %s", (ids, current, step, next) => {
    expect(steppedProject(ids, current, step)).toBe(next);
  });
});

describe("going to a project", () => {
  it("this window's project with a conversation shows its chat and sends nothing", async () => {
    const shown = vi.fn();
    window.addEventListener("tulvo-show-chat", shown);
    await goToProject(summary({ id: "p1" }), { thread: "th-7", newWindow: true });
    window.removeEventListener("tulvo-show-chat", shown);
    expect(viewNow().thread).toBe("th-7");
    expect(shown).toHaveBeenCalledOnce();
    expect(backend.calls).toHaveLength(0);
    expect(projectId()).toBe("p1");
  });

  it.each([false, true])("in the shell a project shown in window 2 is focused there (new window %s)", async (newWindow) => {
    installShell(true);
    await goToProject(summary({ windows: [{ label: "w-2", n: 2 }] }), { newWindow });
    expect(shellCalls).toEqual([["window_focus", { label: "w-2" }]]);
    expect(projectId()).toBe("p1");
  });

  it("when the shell cannot focus it, the new-window flag asks for a window on the project", async () => {
    installShell(false);
    await goToProject(summary({ windows: [{ label: "w-2", n: 2 }] }), { newWindow: true });
    expect(shellCalls[1]).toEqual(["window_open", { project: "p2", url: `${window.location.origin}/p/p2/` }]);
    expect(projectId()).toBe("p1");
  });

  it("outside the shell: a new tab with the flag, else this tab switches and then shows the conversation", async () => {
    const opened = vi.spyOn(window, "open").mockReturnValue(null);
    start({ "GET api/app": () => ({ project: { id: "p2" }, open: [] }), "GET api/project": () => ({ timelines: [] }) });
    await goToProject(summary({ windows: [{ label: "w-2", n: 2 }] }), { newWindow: true });
    expect(opened).toHaveBeenCalledWith(`${window.location.origin}/p/p2/`, "_blank", "noopener");
    const going = goToProject(summary({}), { thread: "th-3" });
    expect(projectId()).toBe("p2");
    await settle();
    expect(sent("GET", "api/app")).toHaveLength(1);
    await going.catch(() => undefined);
    expect(viewNow().thread).toBe("th-3");
  });
});

describe("opening a recent project", () => {
  it("in a new window: opened by path first, this window stays", async () => {
    installShell(false);
    start({ "POST api/projects/open": () => ({ id: "p9" }) });
    await openRecentProject({ path: "/films/old", name: "Old" }, { newWindow: true });
    expect(sent("POST", "api/projects/open")[0].body).toEqual({ path: "/films/old" });
    expect(shellCalls).toEqual([["window_open", { project: "p9", url: `${window.location.origin}/p/p9/` }]]);
    expect(projectId()).toBe("p1");
  });

  it.each([true, false])("a failure tells it with the backend's sentence (new window %s)", async (newWindow) => {
    vi.stubGlobal("fetch", async () => new Response(JSON.stringify({ error: "no such folder" }), { status: 400 }));
    await openRecentProject({ path: "/films/old", name: "Old" }, { newWindow });
    expect(currentNotices()[0]).toMatchObject({ title: "That project could not be opened", description: "No such folder." });
    expect(projectId()).toBe("p1");
  });
});

describe("the rows", () => {
  const promo = summary({
    state: "working",
    runs: [
      { id: "r1", thread: "t1", title: "", waiting: true, timeline_name: "Cut" },
      { id: "r2", thread: "t2", title: "Titles", timeline_name: "Cut" },
    ],
  });

  it("show runs under their project, with the timeline name only in Pro; a click picks, Ctrl asks for a new window", () => {
    const pick = vi.fn();
    const { rerender } = render(<ProjectRows open={[promo]} active="r2" onPick={pick} />);
    const untitled = document.querySelector<HTMLElement>('[data-row="r1"]')!;
    expect(untitled.textContent).toBe("A conversation · CutNeeds you");
    expect(document.querySelector('[data-row="r2"]')!.className).toMatch(/active/);
    fireEvent.click(screen.getByTitle("/films/promo"), { ctrlKey: true });
    expect(pick).toHaveBeenLastCalledWith({ kind: "open", project: promo }, true);
    fireEvent.click(untitled);
    expect(pick).toHaveBeenLastCalledWith({ kind: "run", project: promo, run: promo.runs[0] }, false);
    rerender(<ProjectRows open={[promo]} lite onPick={pick} />);
    expect(document.querySelector('[data-row="r1"]')!.textContent).toBe("A conversationNeeds you");
  });
});
