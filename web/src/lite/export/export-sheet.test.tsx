import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, settle } from "../../fakes/fake-backend";
import { initialState, merge } from "../../state/store";
import { currentNotices, dismiss } from "../../kit/notices";
import { clip, timeline } from "../../lib/records.fixture";
import { setChooser, type ChooserRequest } from "../../lib/dialogs";
import { LiteExportSheet } from "./export-sheet";

const presets = [
  { id: "h264", label: "H.264", ext: "mp4", scale: 1, quality: "full" },
  { id: "prores", label: "ProRes", ext: "mov", scale: 1, quality: "full" },
];
let posted: unknown[];
let answer: () => unknown;
let listed: (url: string) => unknown;

beforeEach(() => {
  const backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  posted = [];
  answer = () => ({ id: "j1", status: "queued" });
  listed = (url) => ({ path: decodeURIComponent(url.split("path=")[1]), entries: [] });
  serve(backend, {
    "POST api/jobs": (call) => {
      posted.push(call.body);
      return answer();
    },
    "GET api/fs": (call) => listed(call.url),
  });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  currentNotices().forEach((n) => dismiss(n.id));
});

function show(clips = [clip({ id: "v", track: "V1", at: 0, len: 250 })]) {
  merge({ ...initialState(), tl: timeline({ id: "t1", name: "Cut 1", fps: 25, w: 1920, h: 1080, clips }), rev: 3, presets, renders: "/r", project: { name: "" } });
  render(<LiteExportSheet open onClose={() => undefined} />);
}
const footer = () => screen.getAllByRole("button").filter((b) => b.closest(".sheet-footer")).map((b) => b.textContent);
const exportButton = () => screen.getByRole("button", { name: /^Export · / }) as HTMLButtonElement;

describe("the Lite export sheet", () => {
  it("leaves Export off for an empty timeline", () => {
    show([]);
    expect(exportButton().disabled).toBe(true);
  });

  it("names the file after the timeline without a project name, and numbers a taken name", async () => {
    show();
    fireEvent.click(exportButton());
    await act(settle);
    expect(posted).toEqual([expect.objectContaining({ preset: "h264", from: 0, to: 250, path: "/r/Cut 1.mp4", free_name: true, overwrite: false })]);
    expect(footer()).toEqual(["Stop"]);
  });

  it("follows the job to a failure with its reason and Try again, and to a finished file of the current revision", async () => {
    show();
    fireEvent.click(exportButton());
    await act(settle);
    act(() => merge({ jobs: [{ id: "j1", status: "failed", error: "encoder gave up" }] }));
    expect(screen.getByRole("heading", { name: "It did not export" })).toBeTruthy();
    expect(screen.getByText("encoder gave up")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await act(settle);
    expect(posted).toHaveLength(2);
    act(() => merge({ jobs: [{ id: "j1", status: "done", rev: 3, file: "Cut 1.mp4", path: "/r/Cut 1.mp4", size: 8_400_000, qc: { black: [[50, 76]] } }] }));
    expect(screen.getByRole("heading", { name: "Exported, with something to check" })).toBeTruthy();
    expect(screen.getByText("8.4 MB")).toBeTruthy();
    expect(screen.getByText("Black 0:02–0:04")).toBeTruthy();
    expect(footer()).toEqual(["Show in folder", "Open file"]);
    act(() => merge({ rev: 4 }));
    expect(footer()).toEqual(["Export · 0:10"]);
  });

  it("tells a refused start and keeps the choices", async () => {
    answer = () => new Reply(507, { error: "disk full" });
    show();
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Final" } });
    fireEvent.click(exportButton());
    await act(settle);
    expect(currentNotices().map((n) => n.title)).toContain("The export could not start");
    expect((screen.getByLabelText("Name") as HTMLInputElement).value).toBe("Final");
  });

  it("in a browser, Choose… picks the folder in the page's chooser, and a taken name is numbered there", async () => {
    const asked: ChooserRequest[] = [];
    const stop = setChooser(async (request) => (asked.push(request), ["/home/ana/Out"]));
    show();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Choose…" })));
    await act(settle);
    expect(asked.map((r) => [r.mode, r.title, r.defaultPath])).toEqual([["folder", "Export to", "/r"]]);
    expect(screen.getByTitle("/home/ana/Out")).toBeTruthy();
    fireEvent.click(exportButton());
    await act(settle);
    expect(posted).toEqual([expect.objectContaining({ path: "/home/ana/Out/Cut 1.mp4", free_name: true, overwrite: false })]);
    stop();
  });

  it("a folder the editor may not write, or one that is gone, is not taken and says why", async () => {
    const answers = [["/srv/locked"], ["/srv/gone"]];
    const stop = setChooser(async () => answers.shift() ?? null);
    listed = (url) => (url.includes("gone") ? new Reply(404, { error: "open /srv/gone: No such file or directory" }) : { path: "/srv/locked", entries: [], read_only: true });
    show();
    const choose = () => act(async () => fireEvent.click(screen.getByRole("button", { name: "Choose…" })));
    await choose();
    await act(settle);
    expect(currentNotices()[0]).toMatchObject({
      title: "tulvolabs isn’t allowed to write to /srv/locked. Check that folder’s permissions.",
      data: { bad: true },
    });
    await choose();
    await act(settle);
    expect(currentNotices()[0]).toMatchObject({ title: "That folder could not be opened", data: { bad: true } });
    expect(screen.getByTitle("/r")).toBeTruthy();
    fireEvent.click(exportButton());
    await act(settle);
    expect(posted).toEqual([expect.objectContaining({ path: "/r/Cut 1.mp4" })]);
    stop();
  });
});
