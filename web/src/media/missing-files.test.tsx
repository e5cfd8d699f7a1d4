import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, settle } from "../fakes/fake-backend";
import { initialState, merge } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { setChooser } from "../lib/dialogs";
import { MissingFilesSheet, showMissingFiles } from "./missing-files";

let backend: ReturnType<typeof fakeBackend>;
let chosen: string[] | null;
let unset: () => void;
const offline = [
  { src: "s1", name: "beach.mov", path: "/old/beach.mov" },
  { src: "s2", name: "pier.mov", path: "/old/pier.mov" },
];

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
  currentNotices().forEach((n) => dismiss(n.id));
  merge(initialState());
  showMissingFiles(false);
  chosen = null;
  unset = setChooser(async () => chosen);
});
afterEach(() => {
  cleanup();
  unset();
  vi.unstubAllGlobals();
});

const titles = () => currentNotices().map((n) => [n.title, n.description]).reverse();
const opened = async (project = "p1") => {
  render(<MissingFilesSheet />);
  await act(async () => merge({ project: { id: project } }));
  await act(settle);
};

describe("finding missing files", () => {
  it("opens by itself with a row per offline source; locating one leaves the other", async () => {
    let left = offline;
    serve(backend, {
      "GET api/sources/offline": () => left,
      "POST api/sources/relink": () => ((left = offline.slice(1)), { relinked: [{ src: "s1" }], missing: [] }),
    });
    await opened();
    expect(screen.getAllByRole("button", { name: "Locate…" })).toHaveLength(2);
    chosen = ["/new/beach.mov"];
    await act(async () => fireEvent.click(screen.getAllByRole("button", { name: "Locate…" })[0]));
    await act(settle);
    expect(backend.calls.find((c) => c.url === "api/sources/relink")?.body).toEqual({ src: "s1", path: "/new/beach.mov" });
    expect(titles()).toEqual([["1 found", undefined]]);
    expect(screen.getAllByRole("button", { name: "Locate…" })).toHaveLength(1);
  });

  it("a folder that holds one of two says how many are still missing; a refused file says why", async () => {
    serve(backend, {
      "GET api/sources/offline": () => offline,
      "POST api/sources/relink": (call) =>
        (call.body as { folder?: string }).folder ? { relinked: [{ src: "s1" }], missing: ["s2"] } : new Reply(400, { error: "its frame size differs from the source's" }),
    });
    await opened();
    chosen = ["/new"];
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Look in a folder…" })));
    await act(settle);
    chosen = ["/new/other.mov"];
    await act(async () => fireEvent.click(screen.getAllByRole("button", { name: "Locate…" })[1]));
    await act(settle);
    expect(titles()).toEqual([
      ["1 found, 1 still missing", undefined],
      ["That file could not be used", "Its frame size differs from the source’s."],
    ]);
  });

  it("a project with every file opens nothing; the menu shows the note and a disabled folder search", async () => {
    serve(backend, { "GET api/sources/offline": () => [] });
    await opened();
    expect(screen.queryByRole("dialog")).toBeNull();
    await act(async () => showMissingFiles());
    screen.getByText("Every file is where it should be.");
    expect((screen.getByRole("button", { name: "Look in a folder…" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("a check that fails opens nothing and says nothing, and the sheet says why when opened", async () => {
    serve(backend, { "GET api/sources/offline": () => new Reply(500, { error: "the project is locked" }) });
    await opened();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(titles()).toEqual([]);
    await act(async () => showMissingFiles());
    expect(screen.getByRole("alert").textContent).toContain("The project is locked.");
  });
});
