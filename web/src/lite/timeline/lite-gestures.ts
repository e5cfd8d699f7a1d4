// What the Lite timeline's gestures send: a dragged clip's snapped shift, the
// trim, reorder or move it becomes on release, and drops of sources and files.
import { translate } from "../../i18n/language";
import type { Clip, Timeline, Track } from "../../lib/records";
import { clipEnd, handles, type Sources } from "../../lib/timeline";
import { runEdit } from "../../edits/edit-wrapper";
import { addSource, dropSlot, isSoundOnly, moveClip, nearestMainCut, placeImports, placementLength, reorderMainClip, trimWithRoom } from "../../edits/quick-edits";
import { importDroppedFiles } from "../../media/import-files";
import { pickSnap, snapPoints, snapTo } from "../../timeline/snap";
import type { ClipDrag, DragMode } from "./lite-scale";

export interface DragScene {
  tl: Timeline;
  sources: Sources;
  ppf: number;
  snap: boolean;
  playhead?: number;
  recIn?: number;
  recOut?: number;
}

// The frames the dragged part moves by when the pointer has moved r frames.
export function dragShift(scene: DragScene, clip: Clip, mode: DragMode, r: number): number {
  const { tl, ppf, snap } = scene;
  const points = snapPoints(tl, [clip.id], [scene.playhead, scene.recIn, scene.recOut]);
  const at = clip.at;
  const end = clipEnd(clip);
  const room = handles(clip, scene.sources, tl.fps || 30);
  const px = Math.min(8, (clip.len * ppf) / 3);
  if (mode === "head") return snapTo(at + r, points, ppf, snap, { lo: at - room.before, hi: end - 1, from: at, px }) - at;
  if (mode === "tail") return snapTo(end + r, points, ppf, snap, { lo: at + 1, hi: end + room.after, from: end, px }) - end;
  const head = snapTo(at + r, points, ppf, snap) - at;
  const tail = snapTo(end + r, points, ppf, snap) - end;
  return Math.max(-at, pickSnap(r, head, tail));
}

// The shift in frames a drag stands at (dx is kept in pixels).
const shiftOf = (drag: ClipDrag, ppf: number) => Math.round(drag.dx / ppf);

export async function releaseDrag(tl: Timeline, drag: ClipDrag, ppf: number): Promise<void> {
  const clip = tl.clips.find((c) => c.id === drag.id);
  if (!drag.moved || !clip) return;
  const s = shiftOf(drag, ppf);
  if (drag.mode !== "move") {
    if (s !== 0) await trimWithRoom(clip.id, drag.mode, s, clip.track === "V1");
    return;
  }
  if (clip.track === "V1") {
    await reorderMainClip(clip.id, dropSlot(tl, clip.id, drag.f).index);
    return;
  }
  const own = tl.tracks.find((t) => t.id === clip.track);
  const under = tl.tracks.find((t) => t.id === drag.row);
  const target = under && under.id !== "V1" && under.kind === own?.kind ? under.id : clip.track;
  if (s !== 0 || target !== clip.track) await moveClip(clip.id, clip.at + s, target !== clip.track ? target : undefined);
}

// A media pool or Add panel source dropped on a row (or outside the rows).
export async function dropSource(tl: Timeline, sources: Sources, id: string, row: Track | undefined, frame: number): Promise<void> {
  const source = sources[id];
  if (!source) return;
  if (isSoundOnly(source)) await addSource(id, frame);
  else if (row?.id === "V1") await addSource(id, nearestMainCut(tl, frame));
  else if (row?.kind === "video") {
    const fps = tl.fps || 30;
    const len = Math.min(placementLength(source, fps), Math.round(fps * 5));
    await runEdit([{ op: "overwrite", src: id, in: 0, len, at: frame, v: row.id, a: "-" }], translate("Add {name}", { name: source.name }));
  } else await addSource(id);
}

// Files from the system: imported, then placed in the order the import listed them.
export async function dropFiles(tl: Timeline, files: File[], frame: number, overMain: boolean): Promise<void> {
  const cut = overMain ? nearestMainCut(tl, frame) : undefined;
  const imports = await importDroppedFiles(files);
  const ids = imports.map((i) => i.id).filter((id): id is string => typeof id === "string");
  if (ids.length > 0) placeImports(ids, { frame, cut });
}
