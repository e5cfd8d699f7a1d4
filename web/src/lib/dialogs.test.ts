import { afterEach, describe, expect, it } from "vitest";
import { mediaFilter, openDialog, saveDialog, setChooser, type ChooserRequest } from "./dialogs";

type Shell = { invoke: (command: string, args?: unknown) => Promise<unknown> };
const install = (shell: Shell) => ((window as unknown as { __tulvoShell: Shell }).__tulvoShell = shell);

afterEach(() => {
  delete (window as unknown as { __tulvoShell?: Shell }).__tulvoShell;
});

describe("in the shell", () => {
  const recording = (answer: unknown) => {
    const calls: unknown[] = [];
    install({ invoke: async (command, args) => (calls.push([command, args]), answer) });
    return calls;
  };

  it.each<[string, Parameters<typeof openDialog>[0], Record<string, unknown>]>([
    ["a project is a folder without filters", { title: "Open a project", project: true, defaultPath: "/home/ana" },
      { title: "Open a project", directory: true, multiple: false, defaultPath: "/home/ana", canCreateDirectories: true }],
    ["files carry their filters", { title: "Import media", multiple: true, filters: [mediaFilter] },
      { title: "Import media", directory: false, multiple: true, defaultPath: undefined, canCreateDirectories: true, filters: [{ name: "Media", extensions: mediaFilter.extensions }] }],
    ["a filter's listing kind is the page's own", { title: "Load a LUT", filters: [{ name: "LUTs", extensions: ["cube"], kind: "lut" }] },
      { title: "Load a LUT", directory: false, multiple: false, defaultPath: undefined, canCreateDirectories: true, filters: [{ name: "LUTs", extensions: ["cube"] }] }],
    ["no filters become an empty list", { title: "Look in a folder", directory: true },
      { title: "Look in a folder", directory: true, multiple: false, defaultPath: undefined, canCreateDirectories: true, filters: [] }],
  ])("open: %s", async (_, request, options) => {
    const calls = recording(null);
    expect(await openDialog(request)).toBeNull();
    expect(calls).toEqual([["plugin:dialog|open", { options }]]);
  });

  it.each<[unknown, string[] | null]>([
    [null, null],
    ["/a/b.mov", ["/a/b.mov"]],
    [["/a/1.mov", "/a/2.mov"], ["/a/1.mov", "/a/2.mov"]],
    [[], null],
  ])("open answers %j as %j", async (answer, paths) => {
    recording(answer);
    expect(await openDialog({ title: "Import media" })).toEqual(paths);
  });

  it("save sends its filters and takes only a text as the path", async () => {
    const calls = recording("/r/cut.otio");
    const filters = [{ name: "OpenTimelineIO", extensions: ["otio"] }];
    expect(await saveDialog({ title: "Hand off", defaultPath: "/r/cut.otio", filters })).toBe("/r/cut.otio");
    expect(calls).toEqual([["plugin:dialog|save", { options: { title: "Hand off", defaultPath: "/r/cut.otio", filters } }]]);
    recording(["/r/cut.otio"]);
    expect(await saveDialog({ title: "Hand off" })).toBeNull();
  });

  it("a failing native dialog rejects to its caller", async () => {
    install({ invoke: () => Promise.reject(new Error("dialog denied")) });
    await expect(openDialog({ title: "Open a project", project: true })).rejects.toThrow("dialog denied");
    await expect(saveDialog({ title: "Export to" })).rejects.toThrow("dialog denied");
  });

  it("a dialog the shell has not built falls back to the page's chooser", async () => {
    install({ invoke: (command) => Promise.reject(`${command} is not built here yet`) });
    const asked: ChooserRequest[] = [];
    const stop = setChooser(async (request) => (asked.push(request), ["/x/one"]));
    expect(await openDialog({ title: "Open a project", project: true })).toEqual(["/x/one"]);
    expect(await saveDialog({ title: "Export to", defaultPath: "/r/a.mp4" })).toBe("/x/one");
    expect(asked.map((r) => [r.mode, r.title])).toEqual([["open", "Open a project"], ["save", "Export to"]]);
    // Another command's refusal is the shell's failure, not a missing dialog.
    install({ invoke: () => Promise.reject("plugin:dialog|message is not built here yet") });
    await expect(openDialog({ title: "Import media" })).rejects.toBe("plugin:dialog|message is not built here yet");
    stop();
  });
});

describe("outside the shell", () => {
  it("answers nothing at once while no chooser is mounted", async () => {
    expect(await openDialog({ title: "Open a project", project: true })).toBeNull();
    expect(await saveDialog({ title: "Export to" })).toBeNull();
  });

  it("asks the page's chooser in the mode the request needs", async () => {
    const asked: ChooserRequest[] = [];
    const stop = setChooser(async (request) => (asked.push(request), ["/x/one", "/x/two"]));
    expect(await openDialog({ title: "Open a project", project: true, defaultPath: "/home/ana/Projects" })).toEqual(["/x/one", "/x/two"]);
    expect(await openDialog({ title: "Where the project goes", directory: true })).toEqual(["/x/one", "/x/two"]);
    expect(await saveDialog({ title: "Export to", defaultPath: "/r/a.mp4" })).toBe("/x/one");
    expect(asked.map((r) => [r.mode, r.filters.map((f) => f.extensions.join()), r.defaultPath])).toEqual([
      ["open", ["tulvo"], "/home/ana/Projects"],
      ["folder", [], undefined],
      ["save", [], "/r/a.mp4"],
    ]);
    stop();
    expect(await openDialog({ title: "Again" })).toBeNull();
  });
});
