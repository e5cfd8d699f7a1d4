import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { clip, source, timeline, track } from "../../lib/records.fixture";
import { initialState, merge } from "../../state/store";
import { initialView, setView, viewNow } from "../../view/view";
import { timelineZoom } from "../../timeline/zoom-handle";
import { LiteTimeline } from "./lite-timeline";

beforeAll(() => {
  vi.stubGlobal("ResizeObserver", class { observe() {} unobserve() {} disconnect() {} });
  vi.stubGlobal("requestAnimationFrame", (run: () => void) => setTimeout(run, 0));
});
beforeEach(() => {
  merge({
    ...initialState(),
    tl: timeline({
      id: "t1", fps: 25, tracks: [track({ id: "V1", kind: "video" })],
      clips: [clip({ id: "a", src: "s", track: "V1", at: 0, len: 50 }), clip({ id: "b", src: "s", track: "V1", at: 50, len: 60 })],
    }),
    sources: { s: source({ id: "s", name: "Beach", poster: "p.jpg", fps: 25, frames: 200 }) },
  });
  setView(initialView());
});
afterEach(cleanup);

const clipButton = (name: string) => screen.getByRole("button", { name });
const slider = () => screen.getByRole("slider", { name: "Zoom" }) as HTMLInputElement;

describe("the Lite timeline", () => {
  it("renders nothing without a timeline", () => {
    merge({ tl: undefined });
    const { container } = render(<LiteTimeline />);
    expect(container.innerHTML).toBe("");
  });

  it("names each clip with its start and length; Enter selects it, Shift+Enter adds and takes out", () => {
    render(<LiteTimeline />);
    const second = clipButton("Beach, starts at 0:02, 0:02 long");
    const key = fireEvent.keyDown(second, { key: "Enter" });
    expect(key).toBe(false);
    expect(viewNow().sel).toEqual(["b"]);
    fireEvent.keyDown(clipButton("Beach, starts at 0:00, 0:02 long"), { key: " ", shiftKey: true });
    expect(viewNow().sel).toEqual(["b", "a"]);
    fireEvent.keyDown(second, { key: "Enter", shiftKey: true });
    expect(viewNow().sel).toEqual(["a"]);
    expect(fireEvent.keyDown(second, { key: "Enter", ctrlKey: true })).toBe(true);
    expect(viewNow().sel).toEqual(["a"]);
  });

  it("leaves a narrow clip a body to move it by: each trim handle takes at most a third", () => {
    merge({ tl: timeline({ id: "t1", fps: 25, tracks: [track({ id: "V1", kind: "video" })], clips: [clip({ id: "a", src: "s", track: "V1", at: 0, len: 10 }), clip({ id: "b", src: "s", track: "V1", at: 10, len: 200 })] }) });
    render(<LiteTimeline />);
    const grips = (id: string) => [...document.querySelectorAll<HTMLElement>(`[data-clip="${id}"] [data-side]`)].map((h) => parseFloat(h.style.width));
    const narrow = parseFloat(document.querySelector<HTMLElement>('[data-clip="a"]')!.style.width);
    expect(narrow).toBeLessThan(36);
    for (const w of grips("a")) expect(w).toBeCloseTo(narrow / 3);
    expect(grips("b")).toEqual([12, 12]);
  });

  it("fills the page's zoom handle: zooming by a factor stays within 1 and 40, and fit goes back to 1", () => {
    render(<LiteTimeline />);
    act(() => timelineZoom.by(1.5));
    expect(Number(slider().value)).toBeCloseTo(Math.log(1.5) / Math.log(40), 2);
    act(() => { for (let i = 0; i < 20; i++) timelineZoom.by(1.5); });
    expect(slider().value).toBe("1");
    act(() => timelineZoom.by(1 / 1e6));
    expect(slider().value).toBe("0");
    act(() => timelineZoom.by(3));
    act(() => timelineZoom.fit());
    expect(slider().value).toBe("0");
  });

  it("starts at zoom 1 on every mount", () => {
    const { unmount } = render(<LiteTimeline />);
    act(() => timelineZoom.by(4));
    expect(slider().value).not.toBe("0");
    unmount();
    render(<LiteTimeline />);
    expect(slider().value).toBe("0");
  });
});
