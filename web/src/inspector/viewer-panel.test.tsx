import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { initialState, merge, readNow } from "../state/store";
import { clip, source, timeline, track } from "../lib/records.fixture";
import { initialView, players, registerPlayer, setView, viewNow } from "../view/view";
import type { Player } from "../player/player";
import { ViewerPanel } from "./viewer-panel";

beforeAll(() => {
  vi.stubGlobal("ResizeObserver", class { observe() {} unobserve() {} disconnect() {} });
  // jsdom has no WebGL; the panel must say so rather than fail.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});
beforeEach(() => {
  merge({
    ...initialState(),
    tl: timeline({
      id: "t1", name: "Cut one", fps: 24, w: 1920, h: 1080, start: 86400,
      tracks: [track({ id: "V1", kind: "video" })],
      clips: [clip({ id: "c1", track: "V1", src: "s1", at: 0, len: 48 }), clip({ id: "c2", track: "V1", src: "s1", at: 48, len: 72 })],
    }),
    sources: { s1: source({ id: "s1", name: "Beach", frames: 100, fps: 24, media: [{ key: "proxy", kind: "video", label: "", v: 1, url: "x.mp4" }] }) },
  });
  setView(initialView());
});
afterEach(() => {
  cleanup();
  registerPlayer("source", undefined);
  registerPlayer("record", undefined);
});

const head = (region: string) => screen.getByRole("region", { name: region }).firstElementChild!.textContent;

describe("the viewer panel", () => {
  it("the record side reads the timeline's name, its in mark, its marked length and its own length", () => {
    setView({ recIn: 24 });
    render(<ViewerPanel side="record" />);
    expect(head("Timeline Viewer")).toBe("Timeline · Cut oneIn 01:00:01:00");
    const band = document.querySelector<HTMLElement>("[class*=range]")!;
    expect([band.style.left, band.style.right]).toEqual(["20%", "0%"]);
    act(() => setView({ recOut: 60 }));
    expect(head("Timeline Viewer")).toBe("Timeline · Cut oneIn 01:00:01:00  ·  00:00:01:12");
    expect(band.style.right).toBe("50%");
    expect(screen.getByText("00:00:05:00")).toBeTruthy();
  });

  it("without WebGL2 the stage says so, and the transport still drives the clock", () => {
    render(<ViewerPanel side="record" />);
    expect(screen.getByRole("status").textContent).toBe("This window can’t draw with WebGL2");
    const player = players.record!;
    const readout = document.querySelector("[class*=tc]")!;
    act(() => player.seek(30));
    expect(readout.textContent).toBe("01:00:01:06");
    fireEvent.click(screen.getByRole("button", { name: "Next edit" }));
    expect(player.clock.get()).toBe(48);
    fireEvent.click(screen.getByRole("button", { name: "Previous edit" }));
    expect(player.clock.get()).toBe(0);
  });

  it("a source viewer without a clip shows the note, no length, and its Play does nothing", () => {
    render(<ViewerPanel side="source" />);
    expect(head("Source")).toBe("Source · no clip");
    expect(screen.getByText("Double-click a clip to open it here")).toBeTruthy();
    expect(document.querySelector("[class*=len]")!.textContent).toBe("");
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    expect(players.source!.playing).toBe(false);
  });

  it("Play on the source side stops the playing timeline viewer first, and the press makes the side active", () => {
    setView({ src: "s1" });
    render(
      <>
        <ViewerPanel side="record" />
        <ViewerPanel side="source" />
      </>,
    );
    act(() => players.record!.play());
    expect(players.record!.playing).toBe(true);
    const play = screen.getByRole("region", { name: "Source" }).querySelector<HTMLElement>("button[aria-label=Play]")!;
    fireEvent.pointerDown(play);
    fireEvent.click(play);
    expect([players.record!.playing, players.source!.playing, viewNow().active]).toEqual([false, true, "source"]);
    expect(head("Source")).toBe("Source · Beach");
    expect(screen.getByRole("region", { name: "Source" }).querySelector("[class*=len]")!.textContent).toBe("00:00:04:04");
  });

  it("the source side reads its time codes at the source's own rate, not the timeline's", () => {
    merge({ sources: { ...readNow().sources, s25: source({ id: "s25", name: "Pier", frames: 400, fps: 25, media: [{ key: "proxy", kind: "video", label: "", v: 1, url: "p.mp4" }] }) } });
    setView({ src: "s25", srcIn: 313 - 63, srcOut: 313 });
    render(<ViewerPanel side="source" />);
    const region = screen.getByRole("region", { name: "Source" });
    act(() => players.source!.seek(313));
    expect(region.querySelector("[class*=tc]")!.textContent).toBe("00:00:12:13");
    expect(head("Source")).toBe("Source · PierIn 00:00:10:00  ·  00:00:02:13");
    expect(region.querySelector("[class*=len]")!.textContent).toBe("00:00:16:00");
  });

  it("shows the selected clip's mask handles only while the playhead is inside that clip", () => {
    const tl = readNow().tl!;
    merge({ tl: { ...tl, clips: tl.clips.map((c) => (c.id === "c2" ? { ...c, masks: [{ shape: "rect", x: 0.5, y: 0.5, w: 0.2, h: 0.2 }] } : c)) } });
    setView({ sel: ["c2"] });
    render(<ViewerPanel side="record" />);
    const handles = () => screen.queryAllByRole("button", { name: /the mask/ }).length;
    expect(handles()).toBe(0);
    act(() => players.record!.seek(48));
    expect(handles()).toBe(2);
    act(() => players.record!.seek(119));
    expect(handles()).toBe(2);
    act(() => players.record!.seek(47));
    expect(handles()).toBe(0);
  });

  it("is the page's player of its side only while live, and stops when it is no longer", () => {
    const { rerender, unmount } = render(<ViewerPanel side="record" live />);
    const player = players.record as Player;
    const pv = viewNow().pv;
    act(() => player.play());
    rerender(<ViewerPanel side="record" live={false} />);
    expect([players.record, player.playing, viewNow().pv]).toEqual([undefined, false, pv + 1]);
    rerender(<ViewerPanel side="record" live />);
    expect(players.record).toBe(player);
    unmount();
    expect([players.record, player.dead]).toEqual([undefined, true]);
  });

  it("the out mark is where play stops", () => {
    setView({ recOut: 60 });
    render(<ViewerPanel side="record" />);
    expect((players.record as Player).stopAt).toBe(60);
  });

  it("shows the agent working on the timeline on screen, and a click opens its thread", () => {
    merge({ harnesses: [{ id: "claude", name: "Claude Code" }], runs: [{ id: "r1", thread: "th1", timeline: "t1", agent: "claude", status: "running" }] });
    render(<ViewerPanel side="record" />);
    const banner = screen.getByRole("button", { name: "Claude Code · working" });
    fireEvent.click(banner);
    expect(viewNow().thread).toBe("th1");
    act(() => merge({ runs: [{ ...readNow().runs[0], status: "done" }] }));
    expect(screen.queryByRole("button", { name: /working/ })).toBeNull();
  });
});
