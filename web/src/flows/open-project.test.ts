import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { projectId } from "../state/address";
import { fakeBackend, settle } from "../fakes/fake-backend";
import { onProjectHeld, openProjectHere } from "../app/home";
import { switchProject } from "../loading/project";
import { merge } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { setChooser, type ChooserRequest } from "../lib/dialogs";
import { openProjectDialog } from "./open-project";

let backend: ReturnType<typeof fakeBackend>;
let asked: ChooserRequest[];
let picked: string[] | null;
let stopChooser: () => void;

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  asked = [];
  picked = ["/work/Trip"];
  stopChooser = setChooser(async (request) => (asked.push(request), picked));
  merge({ app: { home: "/home/ana/Projects" } });
  currentNotices().forEach((n) => dismiss(n.id));
});

afterEach(() => {
  stopChooser();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  switchProject(undefined);
});

describe("opening a project through the dialog", () => {
  it("asks for a project starting at the projects folder; a cancel does nothing", async () => {
    picked = null;
    await openProjectDialog();
    expect(asked).toMatchObject([{ mode: "open", title: "Open a project", defaultPath: "/home/ana/Projects", multiple: false }]);
    expect(asked[0].filters.map((f) => f.extensions)).toEqual([["tulvo"]]);
    await settle();
    expect(backend.calls).toHaveLength(0);
    expect(currentNotices()).toHaveLength(0);
  });

  it("opens the chosen project in this window", async () => {
    const done = openProjectDialog();
    const [call] = await backend.requests(1);
    expect(call).toMatchObject({ method: "POST", url: "api/projects/open", body: { path: "/work/Trip", force: false } });
    call.answer(200, { id: "p-trip", path: "/work/Trip", name: "Trip" });
    await backend.requests(2);
    expect(projectId()).toBe("p-trip");
    backend.calls.slice(1).forEach((c) => c.answer(200, {}));
    void done;
  });

  it("a refusal becomes the error toast with the backend's reason", async () => {
    const done = openProjectDialog();
    const [call] = await backend.requests(1);
    call.answer(404, { error: "there is no project in /work/Trip" });
    await done;
    expect(currentNotices()[0]).toMatchObject({
      title: "That is not a project the editor can open",
      description: "There is no project in /work/Trip.",
      data: { bad: true },
    });
    expect(projectId()).toBeUndefined();
  });

  it("a project another window shows is brought to the front there, here or in a new window", async () => {
    // The shell's own dialog answers with the chosen path.
    const invoke = vi.fn(async (command: string) => (command === "plugin:dialog|open" ? picked?.[0] : true));
    (window as unknown as { __tulvoShell: unknown }).__tulvoShell = { invoke, metadata: { currentWindow: { label: "w-1" } } };
    try {
      merge({ open: [{ id: "p-trip", name: "Trip", path: "/work/Trip/", windows: [{ label: "w-4", n: 2 }] }] });
      for (const [choice, newWindow] of [["/work/Trip", false], ["/work/Trip/project.tulvo", true]] as const) {
        picked = [choice];
        await openProjectDialog({ newWindow });
        await settle();
      }
      expect(invoke.mock.calls.filter(([command]) => command !== "plugin:dialog|open")).toEqual([
        ["window_focus", { label: "w-4" }],
        ["window_focus", { label: "w-4" }],
      ]);
      expect(backend.calls).toHaveLength(0);
      expect(projectId()).toBeUndefined();
    } finally {
      delete (window as unknown as { __tulvoShell?: unknown }).__tulvoShell;
      merge({ open: [] });
    }
  });

  it("a new window opens on the backend first, then on the project's page, and this window stays", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const done = openProjectDialog({ newWindow: true });
    const [call] = await backend.requests(1);
    expect(call.body).toEqual({ path: "/work/Trip" });
    expect(open).not.toHaveBeenCalled();
    call.answer(200, { id: "p 2", path: "/work/Trip", name: "Trip" });
    await done;
    expect(open).toHaveBeenCalledWith(`${window.location.origin}/p/p%202/`, "_blank", "noopener");
    expect(projectId()).toBeUndefined();
    expect(backend.calls).toHaveLength(1);
  });
});

describe("a project held by another editor", () => {
  const held = { code: "project_held", error: "this project is open in an editor on studio-2 (it last said so at 21:04:10): close it there, or open it anyway" };

  it("goes to the registered handler instead of failing, only when not forced", async () => {
    const seen: unknown[] = [];
    const stop = onProjectHeld((h) => seen.push(h));
    const first = openProjectHere("/work/Trip");
    (await backend.requests(1))[0].answer(409, held);
    await first;
    expect(seen).toEqual([{ path: "/work/Trip", message: held.error }]);

    const forced = openProjectHere("/work/Trip", true);
    (await backend.requests(2))[1].answer(409, held);
    await expect(forced).rejects.toMatchObject({ code: "project_held" });
    stop();

    const unhandled = openProjectHere("/work/Trip");
    (await backend.requests(3))[2].answer(409, held);
    await expect(unhandled).rejects.toMatchObject({ status: 409 });
    expect(seen).toHaveLength(1);
  });

  it("the dialog flow hands it on without a toast", async () => {
    const seen: unknown[] = [];
    const stop = onProjectHeld((h) => seen.push(h));
    const done = openProjectDialog();
    (await backend.requests(1))[0].answer(409, held);
    await done;
    expect(seen).toHaveLength(1);
    expect(currentNotices()).toHaveLength(0);
    stop();
  });
});
