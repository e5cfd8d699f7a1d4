import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, serve } from "../fakes/fake-backend";
import { currentNotices } from "../kit/notices";
import { clip, timeline } from "../lib/records.fixture";
import { setProject } from "../state/address";
import { initialState, merge, type Json } from "../state/store";
import { liteImportPill, liteJobPill } from "./lite-bar-state";
import { liteNow, setExporting, setLiteChat } from "./lite-store";
import { LiteTopBar } from "./lite-top-bar";

describe("the progress pills", () => {
  it.each<[string, Json[], { text: string; pct: number } | undefined]>([
    ["nothing active, no pill", [{ status: "done", progress: 1 }], undefined],
    ["one import", [{ status: "working", progress: 0.5 }], { text: "Importing", pct: 50 }],
    ["two imports: their count and the first one's ring", [{ status: "done" }, { status: "queued", progress: 0.2 }, { status: "working", progress: 0.9 }], { text: "Importing 2", pct: 20 }],
  ])("imports: %s", (_name, imports, pill) => {
    expect(liteImportPill(imports)).toEqual(pill);
  });

  it.each<[string, Json[], { text: string; pct: number } | undefined]>([
    ["a queued job shows nothing", [{ status: "queued" }], undefined],
    ["a running job at 0.426", [{ status: "done", progress: 1 }, { status: "running", progress: 0.426 }], { text: "Exporting 43%", pct: 43 }],
    ["a job being checked", [{ status: "checking", progress: 1 }], { text: "Checking", pct: 100 }],
  ])("export: %s", (_name, jobs, pill) => {
    expect(liteJobPill(jobs)).toEqual(pill);
  });
});

describe("the Lite top bar", () => {
  const cut = timeline({ id: "t1", clips: [clip({ id: "c1", track: "V1", len: 10 })] });
  let backend: ReturnType<typeof fakeBackend>;
  beforeEach(() => {
    backend = fakeBackend();
    vi.stubGlobal("fetch", backend.fetch);
    serve(backend, {});
    setProject("p1");
    setLiteChat(true);
    setExporting(false);
    merge({ ...initialState(), app: { mode: "lite" }, project: { id: "p1", name: "Harbour" }, tl: cut, history: { undo: true, redo: false } as never });
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  it("undo and redo follow the history; Export and the job pill open the sheet; the chat switch flips the column", () => {
    merge({ jobs: [{ id: "j1", status: "running", progress: 0.1 }] });
    render(<LiteTopBar />);
    expect((screen.getByRole("button", { name: "Undo" }) as HTMLButtonElement).disabled).toBe(false);
    expect((screen.getByRole("button", { name: "Redo" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Exporting 10%" }));
    expect(liteNow().exporting).toBe(true);
    setExporting(false);
    fireEvent.click(screen.getByRole("button", { name: "Export" }));
    expect(liteNow().exporting).toBe(true);
    const chat = screen.getByRole("button", { name: "Chat" });
    expect(chat.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(chat);
    expect(liteNow().chat).toBe(false);
    expect(chat.getAttribute("aria-pressed")).toBe("false");
  });

  it("Export is disabled for an empty timeline; without a project only the shared buttons show", () => {
    merge({ tl: { ...cut, clips: [] } });
    const { unmount } = render(<LiteTopBar />);
    expect((screen.getByRole("button", { name: "Export" }) as HTMLButtonElement).disabled).toBe(true);
    unmount();
    act(() => merge({ project: undefined }));
    render(<LiteTopBar />);
    expect(screen.queryByRole("button", { name: "Export" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Undo" })).toBeNull();
    expect(screen.getByRole("button", { name: "Settings" })).toBeTruthy();
  });

  it("Stop importing asks the backend to stop and says so when that fails", async () => {
    merge({ imports: [{ id: "i1", status: "working", progress: 0.3 }] });
    render(<LiteTopBar />);
    expect(screen.getByRole("status").textContent).toBe("Importing");
    fireEvent.click(screen.getByRole("button", { name: "Stop importing" }));
    // The updates button reads its state on mount; the stop is the only other call.
    await vi.waitFor(() => expect(backend.calls.filter((c) => c.url !== "api/update").map((c) => `${c.method} ${c.url}`)).toEqual(["POST api/imports/stop"]));
    await vi.waitFor(() => expect(currentNotices().map((n) => n.title)).toContain("That did not work"));
  });
});
