import { afterEach, describe, expect, it, vi } from "vitest";
import { clip, timeline, track } from "../lib/records.fixture";
import type { Clip } from "../lib/records";
import { previewLayers } from "../preview/layers";
import { gatherFrame } from "./frame";
import { VideoPool } from "./video-pool";

afterEach(() => vi.unstubAllGlobals());

const lookOver = (kind: string): Clip => clip({ id: "adj", track: "V1", at: 0, len: 50, adjustment: true, fx: [{ kind, amount: 1 }] });
const timelineOf = (clips: Clip[]) => timeline({ id: "t", fps: 25, w: 1920, h: 1080, tracks: [track({ id: "V1", kind: "video" })], clips });

function frameAt(tl: ReturnType<typeof timelineOf>, r: number, kicks: number[] = []) {
  const pool = new VideoPool(() => undefined);
  const kick = () => kicks.push(r);
  return gatherFrame({ view: { tl, sources: {} }, colour: false, entries: previewLayers(tl, {}), r, playing: false, rate: 1, pool, kick });
}

describe("a frame with an effect only the backend draws", () => {
  it("is the backend's picture of the whole frame, the last drawing kept while it comes, asked again after an edit", async () => {
    const bitmap = { width: 960, height: 540, close: () => undefined };
    const fetched: string[] = [];
    vi.stubGlobal("fetch", async (url: string) => (fetched.push(url), new Response("jpeg")));
    vi.stubGlobal("createImageBitmap", async () => bitmap);
    const tl = timelineOf([lookOver("scanlines")]);
    const kicks: number[] = [];
    const first = frameAt(tl, 5, kicks);
    // Pending with its layers, so the viewer keeps what it drew.
    expect([first.pending, first.layers.map((l) => l.id)]).toEqual([true, ["adj"]]);
    expect(fetched).toHaveLength(1);
    const [address] = fetched;
    expect(address).toMatch(/^api\/frame\?tl=t&w=960&v=\d+&at=5$/);
    await vi.waitFor(() => expect(kicks).toEqual([5]));
    const after = frameAt(tl, 5);
    expect([after.pending, after.layers.map((l) => [l.pic, l.ar, l.fx.length])]).toEqual([false, [[bitmap, 960 / 540, 0]]]);

    frameAt(timelineOf([lookOver("scanlines")]), 5);
    expect(fetched).toHaveLength(2);
    expect(fetched[1]).not.toBe(address);
  });

  it("is not asked for effects the preview draws", () => {
    const fetched: string[] = [];
    vi.stubGlobal("fetch", async (url: string) => (fetched.push(url), new Response("jpeg")));
    const got = frameAt(timelineOf([lookOver("glow")]), 5);
    expect([got.pending, got.layers.map((l) => l.fx.map((e) => e.kind))]).toEqual([false, [["glow"]]]);
    expect(fetched).toEqual([]);
  });
});
