import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, settle } from "../fakes/fake-backend";
import { source } from "../lib/records.fixture";
import { initialState, merge } from "../state/store";
import { setView, viewNow } from "../view/view";
import { ClipInfoPanel } from "./clip-info";
import { BinsPanel, ClipsPanel } from "./media-panels";
import { chooseMedia } from "./media-page-store";

let backend: ReturnType<typeof fakeBackend>;
const beach = source({ id: "s1", name: "Beach.mov", fps: 25, frames: 75, w: 320, h: 180, media: [] });
const dunes = source({ id: "s2", name: "Beach dunes.mov", fps: 25, frames: 50, w: 320, h: 180, media: [] });
const forest = source({ id: "s3", name: "Forest.mov", fps: 25, frames: 50, still: true });
const project = {
  id: "p1",
  fps: 25,
  sources: [beach, dunes, forest],
  bins: [{ id: "b1", name: "Dunes", sources: ["s2", "s3"] }],
};

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  vi.stubGlobal("requestAnimationFrame", (f: () => void) => setTimeout(f, 0));
  merge(initialState());
  merge({ project, sources: { s1: beach, s2: dunes, s3: forest } });
  chooseMedia({ bin: "all", q: "" });
  setView({ src: undefined, page: "media" });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const cards = () => within(screen.getByRole("region", { name: "Clips" })).queryAllByRole("button", { name: /\.mov$/ }).map((b) => b.getAttribute("aria-label"));

describe("the media page's bins and clips", () => {
  it("keeps the find text across panels and finds within the chosen bin", () => {
    render(
      <>
        <BinsPanel />
        <ClipsPanel />
      </>,
    );
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "beach" } });
    expect(cards()).toEqual(["Beach.mov", "Beach dunes.mov"]);
    screen.getByText("2 clips");
    fireEvent.click(within(screen.getByRole("navigation", { name: "Bins" })).getByRole("button", { name: /Dunes/ }));
    expect((screen.getByRole("searchbox") as HTMLInputElement).value).toBe("beach");
    expect(cards()).toEqual(["Beach dunes.mov"]);
    screen.getByText("1 clip");
  });

  it("shows every clip once the chosen bin is gone", () => {
    chooseMedia({ bin: "b1" });
    render(<ClipsPanel />);
    expect(cards()).toEqual(["Beach dunes.mov", "Forest.mov"]);
    act(() => merge({ project: { ...project, bins: [] } }));
    expect(cards()).toEqual(["Beach.mov", "Beach dunes.mov", "Forest.mov"]);
  });

  it("a click opens the clip in the source viewer, a double click also goes to the Edit page", () => {
    render(<ClipsPanel />);
    fireEvent.click(screen.getByRole("button", { name: "Beach.mov" }));
    expect(viewNow()).toMatchObject({ src: "s1", page: "media" });
    fireEvent.doubleClick(screen.getByRole("button", { name: "Forest.mov" }));
    expect(viewNow()).toMatchObject({ src: "s3", page: "edit" });
  });
});

describe("clip info", () => {
  it("asks for the source, then shows what is known and no Shot in while the colours cannot be read", async () => {
    serve(backend, { "GET api/colour/inputs": () => new Reply(500, { error: "down" }) });
    render(<ClipInfoPanel />);
    screen.getByText("Pick a clip to see it and what is known of it.");
    act(() => setView({ src: "s1" }));
    await act(settle);
    screen.getByRole("heading", { name: "Beach.mov" });
    expect(screen.getByText("00:00:03:00").getAttribute("title")).toBe("00:00:03:00");
    screen.getByRole("button", { name: "Find highlights" });
    expect(screen.queryByText("Shot in")).toBeNull();
    serve(backend, { "GET api/colour/inputs": () => ({ inputs: [{ id: "rec709", label: "Rec. 709" }] }) });
    act(() => setView({ src: "s2" }));
    await act(settle);
    await act(settle);
    expect(screen.getByRole("combobox", { name: "Shot in" }).textContent).toContain("As the file says (Rec. 709)");
  });

  it("a still without its file has no Shot in and no highlights", async () => {
    serve(backend, { "GET api/colour/inputs": () => ({ inputs: [{ id: "rec709", label: "Rec. 709" }] }) });
    setView({ src: "s3" });
    render(<ClipInfoPanel />);
    await act(settle);
    screen.getByText("Still", { selector: "dd" });
    expect(screen.queryByText("Shot in")).toBeNull();
    expect(screen.queryByRole("button", { name: "Find highlights" })).toBeNull();
  });
});
