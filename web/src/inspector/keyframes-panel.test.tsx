import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, serve, settle } from "../fakes/fake-backend";
import { initialState, merge, readNow } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import type { Clip } from "../lib/records";
import { clip, timeline, track } from "../lib/records.fixture";
import { initialView, setView } from "../view/view";
import { KeyframesPanel } from "./keyframes-panel";

let sent: Array<{ route: string; ops: unknown[] }>;

beforeEach(() => {
  const backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  sent = [];
  const answer = (route: string) => (call: { body: unknown }) => {
    sent.push({ route, ops: (call.body as { ops: unknown[] }).ops });
    return { status: "ok", new_revision: readNow().rev + 1, timeline: readNow().tl };
  };
  serve(backend, {
    "POST api/timelines/t1/apply": answer("apply"),
    "POST api/timelines/t1/edit": answer("edit"),
    "GET api/timelines/t1/history": () => ({ revision: 2, steps: [] }),
    "GET api/timelines/t1/checks": () => ({ findings: [] }),
    "GET api/timelines/t1": () => ({ timeline: readNow().tl, revision: readNow().rev }),
    "GET api/motion/source?name=lower": () => ({ name: "lower", params: { size: { type: "number", label: "Size", min: 0, max: 2 } } }),
  });
  // jsdom has no pointer capture and lays nothing out: a 200 × 100 graph.
  Element.prototype.setPointerCapture = () => {};
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ left: 0, top: 0, width: 200, height: 100 } as DOMRect);
  setView({ ...initialView(), sel: ["c"] });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  currentNotices().forEach((n) => dismiss(n.id));
});

function show(fields: Partial<Clip>) {
  const tl = timeline({ id: "t1", fps: 25, tracks: [track({ id: "V1", kind: "video" })], clips: [clip({ id: "c", track: "V1", src: "s", len: 11, ...fields })] });
  merge({ ...initialState(), tl, shown: tl, rev: 1 });
  render(<KeyframesPanel />);
}

const landed = async () => {
  await act(settle);
  await act(settle);
};
const keysLayer = () => document.querySelector("[data-key]")?.parentElement ?? screen.getByRole("img", { name: "Keyframes" }).nextElementSibling!;

describe("the Keyframes panel's edits", () => {
  it("a press and release on a key sends nothing; a double click removes it with the other lists kept", async () => {
    const anim = { opacity: [{ f: 2, v: 1 }, { f: 8, v: 0 }], x: [{ f: 0, v: 0.5 }] };
    show({ anim });
    const key = screen.getByRole("button", { name: "Key at frame 8" });
    fireEvent.pointerDown(key, { button: 0, clientX: 160, clientY: 100 });
    fireEvent.pointerUp(key);
    await landed();
    expect(sent).toEqual([]);
    expect(screen.getByText("8 fr · 0.000")).toBeTruthy();

    fireEvent.doubleClick(key);
    await landed();
    expect(sent).toEqual([{ route: "apply", ops: [{ op: "set", clip: "c", anim: { opacity: [{ f: 2, v: 1 }], x: [{ f: 0, v: 0.5 }] } }] }]);
    expect(screen.getByText("Click to add a key · double-click to remove")).toBeTruthy();
  });

  it("a press on the graph adds a key there, previewed while dragged and sent once on release", async () => {
    show({ anim: { opacity: [{ f: 0, v: 1 }] } });
    const layer = keysLayer();
    fireEvent.pointerDown(layer, { button: 0, clientX: 100, clientY: 50 });
    fireEvent.pointerMove(layer, { clientX: 120, clientY: 75 });
    expect(readNow().preview).toEqual({ clip: "c", patch: { anim: { opacity: [{ f: 0, v: 1 }, { f: 6, v: 0.25 }] } } });
    expect(sent).toEqual([]);
    fireEvent.pointerUp(layer);
    await landed();
    expect(sent).toEqual([{ route: "apply", ops: [{ op: "set", clip: "c", anim: { opacity: [{ f: 0, v: 1 }, { f: 6, v: 0.25 }] } }] }]);
    expect(readNow().preview).toBeUndefined();
  });

  it("a motion parameter's key goes through the motion op, without a preview", async () => {
    show({ motion: { name: "lower", params: { size: 1 } } });
    await screen.findByRole("combobox", { name: "Value" });
    await landed();
    const layer = keysLayer();
    fireEvent.pointerDown(layer, { button: 0, clientX: 0, clientY: 0 });
    expect(readNow().preview).toBeUndefined();
    fireEvent.pointerUp(layer);
    await landed();
    expect(sent).toEqual([{ route: "edit", ops: [{ op: "motion.set", clip: "c", keys: { size: [{ f: 0, v: 2 }] } }] }]);
  });
});
