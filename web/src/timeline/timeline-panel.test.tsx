import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend } from "../fakes/fake-backend";
import { initialState, merge } from "../state/store";
import type { Clip, Source, Track } from "../lib/records";
import { clip, source, timeline, title, track } from "../lib/records.fixture";
import { initialView, setView, viewNow } from "../view/view";
import { clipNotes, clipTip, gainText, isOffline, titleLines } from "./clip-facts";
import { markerTip } from "./ruler";
import { TimelinePanel } from "./timeline-panel";
import { headerMenu, panLeft, panRight } from "./track-header";

const tracks: Track[] = [
  track({ id: "V1", kind: "video", name: "V1" }), track({ id: "V2", kind: "video", name: "V2", off: true }),
  track({ id: "A1", kind: "audio", name: "A1", lock: true }),
];
const film = source({
  id: "s", name: "<img src=x onerror=alert(1)>", fps: 25, frames: 500, audio: "cache/s/audio.m4a",
  media: [{ key: "plate", kind: "plate", label: "Plate", v: 0, url: "" }, { key: "p", kind: "proxy", label: "Proxy", v: 0, url: "" }],
});

beforeEach(() => {
  vi.stubGlobal("fetch", fakeBackend().fetch);
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
  setView({ ...initialView(), sel: [], edge: undefined, ppf: 1 });
  merge({
    ...initialState(),
    sources: { s: film },
    tl: timeline({
      id: "t1", fps: 25, tracks,
      clips: [
        clip({ id: "c1", track: "V1", src: "s", media: "plate", at: 0, len: 100, link: "l" }),
        clip({ id: "c2", track: "A1", src: "s", at: 0, len: 100, link: "l" }),
        clip({ id: "c3", track: "V2", src: "", at: 120, len: 50, title: title({ text: "  Hello\nthere  " }) }),
      ],
    }),
  });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("the timeline panel", () => {
  it("draws each clip with its name as text, video tracks on top, and the track headers", () => {
    render(<TimelinePanel />);
    const panel = screen.getByRole("region", { name: "Timeline" });
    expect(panel.getAttribute("data-tool")).toBe("select");
    const named = within(panel).getAllByRole("group", { name: "<img src=x onerror=alert(1)>, starts at 00:00:00:00, 00:00:04:00 long" });
    expect(named.map((c) => c.getAttribute("data-clip"))).toEqual(["c1", "c2"]);
    expect(named[0].textContent).toContain("<img src=x onerror=alert(1)>");
    expect(panel.querySelector("img")).toBeNull();
    expect(within(panel).getByRole("group", { name: /^Hello, starts at 00:00:04:20/ }).textContent).toContain("Hello\nthere");
    expect([...panel.querySelectorAll("[data-track]")].map((h) => h.getAttribute("data-track"))).toEqual(["V2", "V1", "A1"]);
  });

  it("the destination switch of the destination clears it; another track's takes over", () => {
    render(<TimelinePanel />);
    const v1 = screen.getByText("V1", { selector: "[data-track=V1] span" }).closest("[data-track]")!;
    const switchOf = (header: Element) => within(header as HTMLElement).getByRole("button", { name: "V" });
    expect(switchOf(v1).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(switchOf(v1));
    expect(viewNow().v).toBeNull();
    fireEvent.click(switchOf(document.querySelector("[data-track=V2]")!));
    expect(viewNow().v).toBe("V2");
  });

  it("draws no clips on rows scrolled far out of view, and draws them once scrolled to", () => {
    // Twenty video rows of 54 px under the 36 px ruler, V20 on top, a clip on each.
    const many = Array.from({ length: 20 }, (_, i) => track({ id: `V${i + 1}`, kind: "video", name: `V${i + 1}` }));
    merge({
      tl: timeline({
        id: "t2", fps: 25, tracks: many,
        clips: many.map((t) => clip({ id: `on-${t.id}`, track: t.id, src: "s", media: "plate", at: 0, len: 100 })),
      }),
    });
    const { container } = render(<TimelinePanel />);
    const drawn = () => [...container.querySelectorAll("[data-clip]")].map((c) => c.getAttribute("data-clip")).sort();
    // Unlaid out, the scroller is 0 px high and the window 768 px: V20 to V7.
    expect(drawn()).toEqual(Array.from({ length: 14 }, (_, i) => `on-V${20 - i}`).sort());
    const scroller = container.querySelector("[data-clip]")!.closest("[class*=scroll]")!;
    // From 384 px: V14 to V1, drawn by the scroll itself, in the frame that shows it.
    scroller.scrollTop = 600;
    scroller.dispatchEvent(new Event("scroll"));
    expect(drawn()).toEqual(Array.from({ length: 14 }, (_, i) => `on-V${i + 1}`).sort());
  });

  it("an empty row press clears the selection", () => {
    setView({ sel: ["c1"], edge: { clip: "c1", side: "head" }, tool: "blade" });
    const { container } = render(<TimelinePanel />);
    fireEvent.pointerDown(container.querySelector("[class*=videoRow]")!, { button: 0 });
    expect(viewNow()).toMatchObject({ sel: [], edge: undefined });
  });
});

describe("clip texts", () => {
  const v: Track = tracks[0];
  const a: Track = tracks[2];
  const at = (fields: Partial<Clip>) => clip({ id: "x", track: "V1", src: "s", media: "p", at: 0, len: 50, ...fields });
  it.each<[string, Partial<Clip>, string[]]>([
    ["gain −3 shows −3.0 dB", { gain: -3 }, ["Proxy", "−3.0 dB"]],
    ["gain +2 shows +2.0 dB", { gain: 2 }, ["Proxy", "+2.0 dB"]],
    ["no gain shows none; a plate shows no label", { media: "plate" }, []],
    ["a grade shows Graded", { media: "plate", grade: { exposure: 0.5 } }, ["Graded"]],
  ])("%s", (_, fields, want) => {
    expect(clipNotes(at(fields), film)).toEqual(want);
  });

  it("offline: a video clip whose entry is gone, a sound clip of a silent source; never a title", () => {
    const silent: Source = { ...film, audio: undefined };
    expect(isOffline(at({ media: "gone" }), v, film)).toBe(true);
    expect(isOffline(at({ track: "A1" }), a, silent)).toBe(true);
    expect(isOffline(at({ src: "", title: title({ text: "x" }) }), v, undefined)).toBe(false);
    expect(isOffline(at({}), v, film)).toBe(false);
  });

  it("a title of spaces shows Title; tips and gain signs", () => {
    expect(titleLines(at({ title: title({ text: "   " }) }))).toBe("Title");
    expect(titleLines(at({ title: title({ text: "1\n2\n3\n4" }) }))).toBe("1\n2\n3");
    expect(clipTip(at({ title: title({ text: "Hi" }) }), film, 25)).toBe("Title · Hi · Proxy · 00:00:02:00");
    expect(gainText(0)).toBe("0.0 dB");
    expect(markerTip({ id: "m", at: 0, name: "Cut", note: "tight", agent: true })).toBe(
      "Cut · tight · for the agent · drag to move, right-click for more",
    );
  });

  it("pans stop at the ends; the last track of a kind and a locked one can't be removed", () => {
    expect([panLeft(-0.9), panRight(1), panRight(undefined)]).toEqual([-1, 1, 0.25]);
    const remove = (t: Track, last: boolean) => headerMenu(t, last).find((i) => i !== "sep" && i.label.startsWith("Remove"));
    expect(remove(tracks[0], true)).toMatchObject({ disabled: true });
    expect(remove(tracks[2], false)).toMatchObject({ disabled: true });
    expect(remove(tracks[1], false)).toMatchObject({ label: "Remove V2", disabled: false });
    expect(headerMenu({ ...tracks[2], pan: 0 }, false).find((i) => i !== "sep" && i.label === "Pan center")).toMatchObject({ disabled: true });
  });
});
