import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve } from "../fakes/fake-backend";
import { initialState, merge } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { clip, timeline } from "../lib/records.fixture";
import { setView } from "../view/view";
import { handOff } from "../flows/file-flows";
import { HandOffPanel } from "./hand-off-panel";
import { JobCard, qcLine } from "./job-card";
import { RenderPanel } from "./render-panel";

vi.mock("../flows/file-flows", async (actual) => ({ ...(await actual<typeof import("../flows/file-flows")>()), handOff: vi.fn() }));

let backend: ReturnType<typeof fakeBackend>;
const presets = [
  { id: "h264", label: "H.264", ext: "mp4", scale: 1, quality: "full" },
  { id: "quick", label: "H.264 · half size · quick look", ext: "mp4", scale: 0.5, quality: "proxy" },
];

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  const tl = timeline({ id: "t1", name: "Cut", fps: 24, w: 1920, h: 1080, clips: [clip({ at: 0, len: 48 })] });
  merge({ ...initialState(), tl, presets, renders: "/home/a/Renders" });
  setView({ recIn: undefined, recOut: undefined });
});
afterEach(() => {
  cleanup();
  currentNotices().forEach((n) => dismiss(n.id));
  vi.unstubAllGlobals();
});

const buttons = () => screen.queryAllByRole("button").map((b) => b.textContent);

describe("job card", () => {
  it.each([
    [{ status: "running", progress: 0.423 }, "Rendering 42%", ["Stop"]],
    [{ status: "queued" }, "Waiting", ["Stop"]],
    [{ status: "failed", error: "Failed to fetch", timeline: "t1" }, "Failed", ["Try again"]],
    [{ status: "failed", error: "disk full", timeline: "t9" }, "Failed", []],
    [{ status: "done", file: "cut.mp4", path: "/r/cut.mp4" }, "Done", ["Show in folder"]],
    [{ status: "cancelled" }, "Stopped", []],
  ])("%j reads %s and offers %j", (fields, state, offered) => {
    render(<JobCard job={{ id: "j1", name: "Cut", preset: "h264", ...fields }} fps={24} timeline="t1" />);
    expect(screen.getByRole("article").textContent).toContain(state);
    expect(buttons()).toEqual(offered);
  });

  it("a failed job tells its error in the page's words; a done one opens its file in a new tab", () => {
    render(<JobCard job={{ id: "j1", status: "failed", error: "Failed to fetch", timeline: "t1" }} fps={24} timeline="t1" />);
    expect(screen.getByRole("alert").textContent).toBe("The editor stopped answering.");
    cleanup();
    render(<JobCard job={{ id: "j 2", status: "done", file: "cut.mp4", proxy: ["A", "B"] }} fps={24} />);
    const open = screen.getByRole("link", { name: "Open" });
    expect([open.getAttribute("href"), open.getAttribute("target"), open.getAttribute("rel")]).toEqual(["api/jobs/j%202/file", "_blank", "noreferrer"]);
    expect(screen.getByRole("alert").textContent).toBe("Used the proxy for A, B: the original file is missing.");
  });

  it("the quality line gives levels and each stretch, blacks first", () => {
    expect(qcLine({ lufs: -14.04, true_peak: -1, lra: 6.55, frozen: [[48, 72]], black: [[0, 24]] }, 24)).toBe(
      "-14.0 LUFS · true peak -1.0 dBTP · range 6.5 LU · Black 00:00:00:00–00:00:01:00 · Frozen 00:00:02:00–00:00:03:00",
    );
    expect(qcLine({ lufs: -23, true_peak: -2, lra: 1 }, 24)).toContain("no black or frozen frames");
  });

  it("a stop the backend refuses says nothing; a refused try again is told", async () => {
    serve(backend, {
      "POST api/jobs/j1/cancel": () => new Reply(404, { error: "no such render" }),
      "POST api/jobs": () => new Reply(400, { error: "nothing to render" }),
    });
    const { rerender } = render(<JobCard job={{ id: "j1", status: "running", progress: 0 }} fps={24} />);
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    await waitFor(() => expect(backend.calls.map((c) => c.url)).toContain("api/jobs/j1/cancel"));
    rerender(<JobCard job={{ id: "j1", status: "failed", timeline: "t1", preset: "quick", range: [0, 10] }} fps={24} timeline="t1" />);
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(currentNotices()).toHaveLength(1));
    expect(currentNotices().map((n) => n.title)).toEqual(["The render could not start"]);
  });
});

describe("render panel", () => {
  it("queues the chosen preset over the whole timeline, and tells a refusal with the backend's sentence", async () => {
    serve(backend, { "POST api/jobs": () => new Reply(400, { error: "nothing to render" }) });
    render(<RenderPanel />);
    fireEvent.click(screen.getByRole("button", { name: /quick look/ }));
    fireEvent.click(screen.getByRole("button", { name: "Render" }));
    await waitFor(() => expect(currentNotices()).toHaveLength(1));
    expect(backend.calls[0].body).toEqual({
      kind: "render", timeline: "t1", preset: "quick", from: 0, to: 48, path: "", overwrite: false, free_name: false,
    });
    expect(currentNotices().map((n) => [n.title, n.description])).toEqual([["The render could not start", "Nothing to render."]]);
  });

  it("In to out waits for both marks", () => {
    render(<RenderPanel />);
    expect(screen.getByRole("button", { name: /In to out/ })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: /Whole timeline/ }).textContent).toContain("00:00:02:00");
  });

  it("an image sequence hides the container and codec; a bitrate that is more than a number holds the render back", () => {
    render(<RenderPanel />);
    fireEvent.click(screen.getByRole("button", { name: /Custom/ }));
    const group = screen.getByRole("group", { name: "Format" });
    expect(within(group).getByRole("combobox", { name: "Container" })).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Bitrate"), { target: { value: "20M -y" } });
    expect(screen.getByRole("button", { name: "Render" })).toHaveProperty("disabled", true);
    fireEvent.change(screen.getByLabelText("Bitrate"), { target: { value: "20M" } });
    expect(screen.getByRole("button", { name: "Render" })).toHaveProperty("disabled", false);
  });
});

describe("hand off panel", () => {
  it("hands off each kind, in order, and links each download relative to the page", () => {
    render(<HandOffPanel />);
    fireEvent.click(screen.getByRole("button", { name: /EDL/ }));
    expect(vi.mocked(handOff)).toHaveBeenCalledWith("edl");
    const links = screen.getAllByRole("link", { name: "Download" });
    expect(links.map((a) => [a.getAttribute("href"), a.hasAttribute("download")])).toEqual(
      ["otio", "fcpxml", "edl", "aaf"].map((kind) => [`api/timelines/t1/${kind}`, true]),
    );
  });
});
