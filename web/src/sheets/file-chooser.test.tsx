import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, settle, type Call } from "../fakes/fake-backend";
import { merge } from "../state/store";
import { openDialog, projectFilter, saveDialog } from "../lib/dialogs";
import {
  FileChooser, clickRow, filterTest, listAddress, pickerKey, pressPrimary, primaryLabel, rowIcon, shownRows, sizeText, startAt,
  type ClickContext, type FsEntry,
} from "./file-chooser";

const folder: FsEntry = { name: "Footage", path: "/m/Footage", dir: true };
const projectFolder: FsEntry = { name: "Trip", path: "/m/Trip", dir: true, project: true };
const clip: FsEntry = { name: "A001.MOV", path: "/m/A001.MOV", dir: false, kind: "media", size: 999 };
const cut: FsEntry = { name: "cut.otio", path: "/m/cut.otio", dir: false, kind: "timeline", size: 1_500_000_000 };
const projectFile: FsEntry = { name: "project.tulvo", path: "/m/Trip/project.tulvo", dir: false, kind: "project", size: 2_500_000 };
const all = [folder, projectFolder, clip, cut];

describe("the chooser's rules", () => {
  it.each<[string, string[], string, boolean]>([
    ["no extensions pass everything", [], "notes.txt", true],
    ["letter case does not count", ["mov"], "A001.MOV", true],
    ["the whole ending must match", ["mov"], "A001.mov.txt", false],
    ["an extension needs its dot", ["ts"], "cuts", false],
  ])("filter: %s", (_, extensions, name, passes) => {
    expect(filterTest([{ name: "F", extensions }]).passes(name)).toBe(passes);
  });

  it("picks project folders like files only when the project extension is asked for", () => {
    expect(filterTest([projectFilter]).picksProjects).toBe(true);
    expect(filterTest([{ name: "Media", extensions: ["mov"] }]).picksProjects).toBe(false);
  });

  it.each<[string, Parameters<typeof shownRows>[1], string[], string[]]>([
    ["open shows folders and the files that pass", "open", ["otio"], ["Footage", "Trip", "cut.otio"]],
    ["save shows every file", "save", ["otio"], ["Footage", "Trip", "A001.MOV", "cut.otio"]],
    ["folder mode shows no files", "folder", [], ["Footage", "Trip"]],
  ])("rows: %s", (_, mode, extensions, names) => {
    expect(shownRows(all, mode, filterTest([{ name: "F", extensions }])).map((e) => e.name)).toEqual(names);
  });

  it.each<[number, string]>([
    [0, "1 KB"], [999, "1 KB"], [1_000_000, "1000 KB"], [1_500_000, "1.5 MB"], [1_000_000_000, "1000.0 MB"], [1_500_000_000, "1.5 GB"],
  ])("size %d reads %s", (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it.each<[string, Parameters<typeof listAddress>[1], string]>([
    ["media asks for no kind", [{ name: "Media", extensions: ["mov"] }], "fs?path=%2Fm%20n"],
    ["LUTs and fonts are asked for once each", [
      { name: "LUTs", extensions: ["cube"], kind: "lut" }, { name: "More", extensions: ["3dl"], kind: "lut" },
      { name: "Fonts", extensions: ["ttf"], kind: "font" },
    ], "fs?path=%2Fm%20n&kinds=lut,font"],
  ])("listing address: %s", (_, filters, address) => {
    expect(listAddress("/m n", filters)).toBe(address);
  });

  it("gives each kind of row its icon", () => {
    expect([folder, projectFolder, clip, cut, projectFile].map(rowIcon)).toEqual(["folder", "film", "image", "timeline", "film"]);
  });

  it.each<[Parameters<typeof primaryLabel>[0], number, string]>([
    ["save", 0, "Save"], ["folder", 2, "Choose"], ["open", 0, "Open"], ["open", 1, "Open"], ["open", 3, "Open 3"],
  ])("the primary button in %s mode with %d picked reads %s", (mode, n, label) => {
    expect(primaryLabel(mode, n)).toBe(label);
  });

  it.each<[string, Parameters<typeof startAt>[0], { folder: string; name: string }]>([
    ["save splits a file path", { mode: "save", defaultPath: "/r/Renders/Cut 1.mp4" }, { folder: "/r/Renders", name: "Cut 1.mp4" }],
    ["save of a file at the root", { mode: "save", defaultPath: "/cut.mp4" }, { folder: "/", name: "cut.mp4" }],
    ["open lists the path itself", { mode: "open", defaultPath: "/home/ana/Projects" }, { folder: "/home/ana/Projects", name: "" }],
    ["without a path, the remembered folder", { mode: "open" }, { folder: "/last/seen", name: "" }],
  ])("start: %s", (_, request, start) => {
    expect(startAt(request, "/last/seen")).toEqual(start);
  });

  describe("a single click", () => {
    const context = (over: Partial<ClickContext>): ClickContext => ({ mode: "open", multiple: false, test: filterTest([]), selection: [], ...over });
    it.each<[string, FsEntry, Partial<ClickContext>, boolean, unknown]>([
      ["enters a folder", folder, {}, false, { enter: "/m/Footage" }],
      ["selects a folder in folder mode", folder, { mode: "folder" }, false, { selection: ["/m/Footage"] }],
      ["selects a folder when several may be opened", folder, { multiple: true }, false, { selection: ["/m/Footage"] }],
      ["picks a project folder when projects are asked for", projectFolder, { test: filterTest([projectFilter]) }, false, { selection: ["/m/Trip"] }],
      ["enters a project folder otherwise", projectFolder, {}, false, { enter: "/m/Trip" }],
      ["names the file to save over", clip, { mode: "save" }, false, { name: "A001.MOV" }],
      ["adds a row with a modifier", cut, { multiple: true, selection: ["/m/A001.MOV"] }, true, { selection: ["/m/A001.MOV", "/m/cut.otio"] }],
      ["removes a selected row with a modifier", clip, { multiple: true, selection: ["/m/A001.MOV", "/m/cut.otio"] }, true, { selection: ["/m/cut.otio"] }],
      ["replaces the selection without one", clip, { multiple: true, selection: ["/m/cut.otio"] }, false, { selection: ["/m/A001.MOV"] }],
      ["ignores the modifier for a single pick", cut, { selection: ["/m/A001.MOV"] }, true, { selection: ["/m/cut.otio"] }],
    ])("%s", (_, entry, over, adding, result) => {
      expect(clickRow(entry, context(over), adding)).toEqual(result);
    });
  });

  it.each<[string, Parameters<typeof pressPrimary>, unknown]>([
    ["folder mode takes the first selected", ["folder", ["/m/a", "/m/b"], "/m", ""], { choose: ["/m/a"] }],
    ["folder mode takes the folder listed without a selection", ["folder", [], "/m", ""], { choose: ["/m"] }],
    ["save joins the folder and the trimmed name", ["save", [], "/r/", "  cut.mp4 "], { choose: ["/r/cut.mp4"] }],
    ["save at the root", ["save", [], "/", "cut.mp4"], { choose: ["/cut.mp4"] }],
    ["save needs a name", ["save", [], "/r", "   "], { error: "Give the file a name" }],
    ["open needs a pick", ["open", [], "/m", ""], { error: "Pick a file" }],
    ["open takes the selection", ["open", ["/m/a", "/m/b"], "/m", ""], { choose: ["/m/a", "/m/b"] }],
  ])("primary: %s", (_, args, result) => {
    expect(pressPrimary(...args)).toEqual(result);
  });
});

describe("the chooser", () => {
  let backend: ReturnType<typeof fakeBackend>;
  const listing = (path: string, entries: FsEntry[], parent = "/") => ({ path, parent, home: "/home/ana", entries });
  const asked = (call: Call) => new URL(call.url, "http://x/").searchParams.get("path");

  beforeEach(() => {
    backend = fakeBackend();
    vi.stubGlobal("fetch", backend.fetch);
    vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
    localStorage.clear();
    render(<FileChooser />);
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  it("falls back to home without an error when the remembered folder is gone, and remembers what it lists", async () => {
    localStorage.setItem(pickerKey, "/gone");
    let answer: Promise<string[] | null> = Promise.resolve(null);
    act(() => void (answer = openDialog({ title: "Import media", filters: [{ name: "Media", extensions: ["mov"] }] })));
    const [first] = await backend.requests(1);
    expect(asked(first)).toBe("/gone");
    await act(async () => first.answer(404, { error: "open /gone: no such file or directory" }));
    const [, second] = await backend.requests(2);
    expect(asked(second)).toBe("");
    await act(async () => second.answer(200, listing("/home/ana", [folder, clip, cut])));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(localStorage.getItem(pickerKey)).toBe("/home/ana");
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["Footage", "A001.MOV1 KB"]);

    fireEvent.click(screen.getByRole("button", { name: "Open" }));
    expect(screen.getByRole("alert").textContent).toBe("Pick a file");
    fireEvent.doubleClick(screen.getByRole("option", { name: /A001/ }));
    expect(await answer).toEqual(["/m/A001.MOV"]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("asks every listing for the kind its filter takes and shows those files", async () => {
    let answer: Promise<string[] | null> = Promise.resolve(null);
    const lut: FsEntry = { name: "Teal.CUBE", path: "/m/Teal.CUBE", dir: false, kind: "lut", size: 2000 };
    act(() => void (answer = openDialog({ title: "Load a LUT", defaultPath: "/m", filters: [{ name: "LUTs", extensions: ["cube"], kind: "lut" }] })));
    const [first] = await backend.requests(1);
    expect(new URL(first.url, "http://x/").searchParams.get("kinds")).toBe("lut");
    await act(async () => first.answer(200, listing("/m", [folder, clip, lut])));
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["Footage", "Teal.CUBE2 KB"]);
    fireEvent.click(screen.getByRole("option", { name: /Footage/ }));
    const [, second] = await backend.requests(2);
    expect(asked(second)).toBe("/m/Footage");
    expect(new URL(second.url, "http://x/").searchParams.get("kinds")).toBe("lut");
    await act(async () => second.answer(200, listing("/m/Footage", [{ ...lut, path: "/m/Footage/Teal.CUBE" }], "/m")));
    fireEvent.doubleClick(screen.getByRole("option", { name: /Teal/ }));
    expect(await answer).toEqual(["/m/Footage/Teal.CUBE"]);
  });

  it("shows the home folder's own failure as a sentence", async () => {
    act(() => void openDialog({ title: "Import media" }));
    const [call] = await backend.requests(1);
    await act(async () => call.answer(404, { error: "permission denied" }));
    expect(backend.calls).toHaveLength(1);
    expect(screen.getByRole("alert").textContent).toBe("That did not work. Permission denied.");
  });

  it("picks a project folder instead of entering it and answers its path", async () => {
    let answer: Promise<string[] | null> = Promise.resolve(null);
    act(() => void (answer = openDialog({ title: "Open a project", project: true, defaultPath: "/m" })));
    const [call] = await backend.requests(1);
    expect(asked(call)).toBe("/m");
    await act(async () => call.answer(200, listing("/m", [folder, projectFolder, clip])));
    expect(screen.getByRole("option", { name: /Trip/ }).textContent).toBe("TripProject");
    fireEvent.click(screen.getByRole("option", { name: /Trip/ }));
    await settle();
    expect(backend.calls).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Open" }));
    expect(await answer).toEqual(["/m/Trip"]);
  });

  it("saves into the default path's folder under its name", async () => {
    let answer: Promise<string | null> = Promise.resolve(null);
    act(() => void (answer = saveDialog({ title: "Export to", defaultPath: "/r/Renders/Cut.mp4" })));
    const [call] = await backend.requests(1);
    expect(asked(call)).toBe("/r/Renders");
    await act(async () => call.answer(200, listing("/r/Renders", [{ ...clip, path: "/r/Renders/A001.MOV" }], "/r")));
    expect(screen.getByLabelText("Name")).toHaveProperty("value", "Cut.mp4");
    fireEvent.click(screen.getByRole("option", { name: /A001/ }));
    expect(screen.getByLabelText("Name")).toHaveProperty("value", "A001.MOV");
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: " Final.mp4 " } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(await answer).toBe("/r/Renders/Final.mp4");
  });

  it("with several allowed, Shift-click adds and removes rows and Cancel answers nothing", async () => {
    let answer: Promise<string[] | null> = Promise.resolve(null);
    act(() => void (answer = openDialog({ title: "Import media", multiple: true })));
    const [call] = await backend.requests(1);
    await act(async () => call.answer(200, listing("/m", [folder, clip, cut])));
    const row = (name: RegExp) => screen.getByRole("option", { name });
    fireEvent.click(row(/A001/));
    fireEvent.click(row(/cut/), { shiftKey: true });
    fireEvent.click(row(/Footage/), { metaKey: true });
    expect(screen.getByRole("button", { name: "Open 3" })).toBeTruthy();
    fireEvent.click(row(/A001/), { shiftKey: true });
    expect(row(/A001/).getAttribute("aria-selected")).toBe("false");
    expect(screen.getByRole("button", { name: "Open 2" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(await answer).toBeNull();
  });

  it("a path typed into the bar is listed; one that can't be says so and keeps the listing", async () => {
    merge({ path: "/work/Trip" });
    act(() => void openDialog({ title: "Import media", multiple: true }));
    const [first] = await backend.requests(1);
    // Nothing remembered yet: the open project's folder comes first.
    expect(asked(first)).toBe("/work/Trip");
    await act(async () => first.answer(200, listing("/work/Trip", [folder])));
    const field = screen.getByRole("textbox", { name: "Path" }) as HTMLInputElement;
    expect(field.value).toBe("/work/Trip");
    // Off a Mac the hint names Ctrl.
    expect(screen.getByText(/Ctrl-click picks more than one/)).toBeTruthy();

    fireEvent.change(field, { target: { value: "~/Footage " } });
    fireEvent.keyDown(field, { key: "Enter" });
    const [, typed] = await backend.requests(2);
    expect(asked(typed)).toBe("/home/ana/Footage");
    await act(async () => typed.answer(404, { error: "open /home/ana/Footage: no such file or directory" }));
    expect(backend.calls).toHaveLength(2);
    expect(screen.getByRole("alert").textContent).toBe("That folder could not be opened. Open /home/ana/Footage: no such file or directory.");
    expect(screen.getByRole("option", { name: /Footage/ })).toBeTruthy();
    expect(screen.getByRole("dialog")).toBeTruthy();

    fireEvent.change(field, { target: { value: "/m" } });
    fireEvent.keyDown(field, { key: "Enter" });
    const [, , third] = await backend.requests(3);
    await act(async () => third.answer(200, listing("/m", [clip])));
    expect(field.value).toBe("/m");
    expect(screen.queryByRole("alert")).toBeNull();
    merge({ path: "" });
  });

  it("a path typed before the first listing came keeps its text when it comes", async () => {
    act(() => void openDialog({ title: "Export to", defaultPath: "/m" }));
    const [first] = await backend.requests(1);
    const field = screen.getByRole("textbox", { name: "Path" }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: "/out" } });
    await act(async () => first.answer(200, listing("/m", [folder])));
    expect(field.value).toBe("/out");
    fireEvent.keyDown(field, { key: "Enter" });
    const [, typed] = await backend.requests(2);
    expect(asked(typed)).toBe("/out");
  });

  it("goes up and home from the bar, and a late answer for a folder left behind does not land", async () => {
    act(() => void openDialog({ title: "Import media", defaultPath: "/m" }));
    const [call] = await backend.requests(1);
    await act(async () => call.answer(200, listing("/m", [folder], "")));
    expect(screen.getByRole("button", { name: "Up a folder" })).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByRole("option", { name: /Footage/ }));
    fireEvent.click(screen.getByRole("button", { name: "Home" }));
    const [, into, home] = await backend.requests(3);
    expect([asked(into), asked(home)]).toEqual(["/m/Footage", "/home/ana"]);
    await act(async () => home.answer(200, listing("/home/ana", [], "/home")));
    await act(async () => into.answer(200, listing("/m/Footage", [clip])));
    expect(screen.getByText("Nothing here the editor can use")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Up a folder" })).toHaveProperty("disabled", false);
  });
});
