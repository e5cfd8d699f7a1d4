// The edits made from the source viewer: three-point edits, replace, and
// opening a clip's source at the frame under the playhead.
import { translate } from "../i18n/language";
import { notify } from "../kit/notices";
import type { Source, Timeline } from "../lib/records";
import { clipAt, clipEnd, clipWithLinks, dropLength, isGenerated, sourceLength, timelineToSourceFrames, topPictureClipAt } from "../lib/timeline";
import { showSource } from "../view/dock";
import { players, setView, viewNow } from "../view/view";
import { playhead, seen, videoTarget } from "./edit-context";
import { runEdit } from "./edit-wrapper";
import { readNow } from "../state/store";

export type SourceEditMode = "insert" | "overwrite" | "top";

// Source frames at the timeline's rate, when both rates are known.
function toTimeline(source: Source, tl: Timeline, frame: number): number {
  return source.fps && tl.fps ? Math.round((frame / source.fps) * tl.fps) : frame;
}

const sourcePosition = () => players.source?.clock.get() ?? 0;

function openedSource(): { tl: Timeline; source: Source } | undefined {
  const tl = seen();
  const id = viewNow().src;
  const source = id ? readNow().sources[id] : undefined;
  if (!tl || !source) {
    notify(translate("Open a clip in the source viewer first"), { bad: true });
    return undefined;
  }
  return { tl, source };
}

export interface ThreePoint {
  in: number;
  len: number;
  at: number;
}

// The source range and place the four marks (or the playhead and source
// position standing in for them) make.
export function threePoint(tl: Timeline, source: Source, frame: number): ThreePoint {
  const { srcIn, srcOut, recIn, recOut } = viewNow();
  const conv = (f: number | undefined) => (f === undefined ? undefined : toTimeline(source, tl, f));
  const inMark = conv(srcIn);
  const outMark = conv(srcOut);
  const position = toTimeline(source, tl, Math.round(sourcePosition()));
  let at = recIn ?? frame;
  if (recIn !== undefined && recOut !== undefined) {
    const len = recOut - recIn;
    return { in: inMark ?? (outMark !== undefined ? outMark - len : position), len, at };
  }
  const from = inMark ?? (outMark === undefined ? position : 0);
  // A rounded out mark may land past the source's last whole frame at this rate.
  const to = source.still
    ? (outMark ?? from + dropLength(source, tl.fps))
    : Math.min(outMark ?? Infinity, sourceLength(source, tl.fps));
  const len = to - from;
  if (recOut !== undefined) at = recOut - len;
  return { in: from, len, at };
}

// A video track other than V1 free over the range, else a new one.
async function freeTrackOnTop(tl: Timeline, at: number, len: number): Promise<string | undefined> {
  const free = tl.tracks.find(
    (t) =>
      t.kind === "video" && t.id !== "V1" && !t.lock &&
      !tl.clips.some((c) => c.track === t.id && c.at < at + len && clipEnd(c) > at),
  );
  if (free) return free.id;
  const added = await runEdit([{ op: "track_add", kind: "video" }]);
  if (!added) return undefined;
  return added.timeline?.tracks.filter((t) => t.kind === "video").at(-1)?.id ?? "V2";
}

const modeLabels: Record<SourceEditMode, () => string> = {
  insert: () => translate("Insert"),
  top: () => translate("Place on top"),
  overwrite: () => translate("Overwrite"),
};

export async function editFromSource(mode: SourceEditMode): Promise<void> {
  const opened = openedSource();
  if (!opened) return;
  const { tl, source } = opened;
  const edit = threePoint(tl, source, playhead());
  if (edit.len <= 0) {
    notify(translate("The marks leave nothing to cut in"), { bad: true });
    return;
  }
  const view = viewNow();
  const v = mode === "top" ? await freeTrackOnTop(tl, edit.at, edit.len) : view.v ?? "-";
  if (v === undefined) return;
  const command = {
    op: mode === "insert" ? "insert" : "overwrite",
    src: source.id, in: edit.in, len: edit.len, at: edit.at, v,
    a: mode === "top" ? "-" : view.a ?? "-",
  };
  if (!(await runEdit([command], `${modeLabels[mode]()} ${source.name}`))) return;
  setView({ recIn: undefined, recOut: undefined });
  players.record?.seek(edit.at + edit.len);
}

export function replaceFromSource(): void {
  const opened = openedSource();
  if (!opened) return;
  const { tl, source } = opened;
  const track = videoTarget();
  const frame = playhead();
  const clip = clipAt(tl, track, frame);
  if (!clip) {
    notify(translate("No clip on {track} under the playhead", { track }), { bad: true });
    return;
  }
  const srcIn = viewNow().srcIn;
  const from = srcIn !== undefined ? toTimeline(source, tl, srcIn) : toTimeline(source, tl, Math.round(sourcePosition())) - (frame - clip.at);
  const ops = clipWithLinks(tl, clip.id).map((c) => ({ op: "replace", clip: c.id, src: source.id, in: from }));
  void runEdit(ops, translate("Replace {old} with {new}", { old: clip.src, new: source.id }));
}

// Shows a source in the source viewer at a timeline frame.
export function openSource(id: string, frame: number): void {
  const tl = readNow().tl;
  const at = tl ? timelineToSourceFrames(readNow().sources[id], frame, tl.fps) : frame;
  setView({ src: id, srcIn: undefined, srcOut: undefined, active: "source" });
  if (viewNow().page === "edit") showSource();
  requestAnimationFrame(() => players.source?.seek(at));
}

export function matchFrame(): void {
  const tl = seen();
  if (!tl) return;
  const frame = playhead();
  const clip = topPictureClipAt(tl, frame);
  if (!clip || isGenerated(clip) || !clip.src) return;
  openSource(clip.src, clip.in + (frame - clip.at));
}

