// Quick edits built around V1: adding a source at the end of the cut or
// under the playhead, reordering and retiming clips, the frame's shape,
// filling the frame, texts, transitions and looks, each with the text fit
// where V1's length changes.
import { translate } from "../i18n/language";
import { notify, notifyFailure } from "../kit/notices";
import { tellRefusal } from "../loading/timelines";
import type { Clip, Source, Timeline } from "../lib/records";
import { clipBefore, clipEnd, clipSpeed, handles, sourceLength } from "../lib/timeline";
import { players, setView, viewNow } from "../view/view";
import { checkWording } from "./check-words";
import { lookStrength } from "./catalog";
import { playhead, rateOf, seen } from "./edit-context";
import { runEdit, type Command } from "./edit-wrapper";
import { sendEdit } from "./send-edit";
import { onSwitch } from "../loading/project";
import { readNow, subscribe } from "../state/store";
import { fittedEdit, isText, mainEnd, textFit } from "./text-fit";

export const mainClips = (tl: Timeline) => tl.clips.filter((c) => c.track === "V1").sort((a, b) => a.at - b.at);

// The point among 0 and V1's clip ends nearest the frame (0 wins ties).
export function nearestMainCut(tl: Timeline, frame: number): number {
  let best = 0;
  for (const end of mainClips(tl).map(clipEnd)) if (Math.abs(end - frame) < Math.abs(best - frame)) best = end;
  return best;
}

export function dropSlot(tl: Timeline, clipId: string, x: number): { index: number; at: number } {
  const main = mainClips(tl);
  const before = main.filter((c) => c.id !== clipId && c.at + c.len / 2 < x);
  const at = before.length > 0 ? clipEnd(before[before.length - 1]) : main[0]?.at ?? 0;
  return { index: before.length, at };
}

export function audioClipOf(tl: Timeline, clip: Clip): Clip | undefined {
  const audio = new Set(tl.tracks.filter((t) => t.kind === "audio").map((t) => t.id));
  if (audio.has(clip.track)) return clip;
  return clip.link ? tl.clips.find((c) => c.link === clip.link && audio.has(c.track)) : undefined;
}

export const isSoundOnly = (source: Source) => !source.poster;

export function placementLength(source: Source, rate: number): number {
  return source.still ? Math.round(rate * 3) : sourceLength(source, rate);
}

// The first unlocked audio track (but A1 unless asked) free over the span,
// else a new one.
async function freeAudioTrack(tl: Timeline, start: number, len: number, main = false): Promise<string | undefined> {
  const free = tl.tracks.find(
    (t) =>
      t.kind === "audio" &&
      (main || t.id !== "A1") &&
      !t.lock &&
      !tl.clips.some((c) => c.track === t.id && c.at < start + len && clipEnd(c) > start),
  );
  if (free) return free.id;
  const added = await runEdit([{ op: "track_add", kind: "audio" }]);
  return added?.timeline?.tracks.filter((t) => t.kind === "audio").at(-1)?.id;
}

// Adds the source; for a picture, answers the end of its new V1 clip.
export async function addSource(id: string, frame?: number): Promise<number | undefined> {
  const tl = seen();
  const source = readNow().sources[id];
  if (!tl || !source) return undefined;
  const len = placementLength(source, rateOf(tl));
  const label = translate("Add {name}", { name: source.name });
  if (isSoundOnly(source)) {
    const at = frame ?? playhead();
    const track = await freeAudioTrack(tl, at, len);
    if (track) await runEdit([{ op: "overwrite", src: id, in: 0, len, at, v: "-", a: track }], label);
    return undefined;
  }
  const end = mainEnd(tl);
  const at = frame ?? end;
  let command: Command;
  if (at >= end) {
    // Nothing on V1 follows: the clip goes on past its end and its sound
    // where that is free, so nothing under it is split or pushed on.
    const a = source.audio ? await freeAudioTrack(tl, at, len, true) : "-";
    if (!a) return undefined;
    command = { op: "overwrite", src: id, in: 0, len, at, v: "V1", a };
  } else {
    command = { op: "insert", src: id, in: 0, len, at, v: "V1", a: source.audio ? "A1" : "-" };
  }
  const landed = await fittedEdit([command], label);
  if (!landed) return undefined;
  players.record?.seek(at);
  return at + len;
}

export async function quickDelete(): Promise<void> {
  const tl = seen();
  const sel = viewNow().sel;
  if (!tl || sel.length === 0) return;
  const picked = tl.clips.filter((c) => sel.includes(c.id));
  const main = picked.filter((c) => c.track === "V1").map((c) => c.id);
  const others = picked.filter((c) => c.track !== "V1").map((c) => c.id);
  const commands: Command[] = [];
  if (main.length > 0) commands.push({ op: "delete", clips: main, ripple: true });
  if (others.length > 0) commands.push({ op: "delete", clips: others, ripple: false });
  if (await fittedEdit(commands)) setView({ sel: [] });
}

const dissolves = (tl: Timeline | undefined) => (tl ? mainClips(tl).filter((c) => (c.dissolve ?? 0) > 0).length : 0);

export async function reorderMainClip(clip: string, index: number): Promise<void> {
  const before = dissolves(seen());
  try {
    const answer = await sendEdit([{ op: "clip.reorder", clip, index }], translate("Reorder"));
    if (answer.status !== "ok") {
      tellRefusal(answer, translate("That clip could not move"), checkWording);
    } else if (dissolves(readNow().tl) < before) {
      notify(translate("A dissolve came off: the clips now at its cut have no frames to spare for it. Undo puts it back."));
    }
  } catch (error) {
    notifyFailure(error, translate("That clip could not move"));
  }
}

export async function setClipSpeed(clip: string, speed: number): Promise<void> {
  try {
    const answer = await sendEdit([{ op: "retime.speed", clip, speed, fit: true }], translate("Speed"));
    if (answer.status !== "ok") {
      tellRefusal(answer, translate("The speed could not change"), checkWording);
      return;
    }
  } catch (error) {
    notifyFailure(error, translate("The speed could not change"));
    return;
  }
  const tl = readNow().tl;
  const fit = tl ? textFit(tl) : undefined;
  if (fit && fit.commands.length > 0) await runEdit(fit.commands, translate("Fit the words to the video"));
}

export function moveClip(clip: string, frame: number, track?: string): Promise<unknown> {
  return runEdit([{ op: "move", clip, at: Math.max(0, frame), ...(track ? { track } : {}) }]);
}

// The delta held inside what the clip can give, sent as one trim (rippled
// unless told otherwise).
export async function trimWithRoom(clipId: string, edge: "head" | "tail", delta: number, ripple = true): Promise<void> {
  const tl = seen();
  const clip = tl?.clips.find((c) => c.id === clipId);
  if (!tl || !clip) return;
  const room = handles(clip, readNow().sources, rateOf(tl));
  const held = edge === "head" ? Math.min(clip.len - 1, Math.max(-room.before, delta)) : Math.min(room.after, Math.max(1 - clip.len, delta));
  if (held !== 0) await fittedEdit([{ op: "trim", clip: clipId, edge, delta: held, ripple }]);
}

export const frameShapes: ReadonlyArray<{ name: string; w: number; h: number }> = [
  { name: "16:9", w: 16, h: 9 }, { name: "9:16", w: 9, h: 16 }, { name: "1:1", w: 1, h: 1 }, { name: "4:5", w: 4, h: 5 },
  { name: "4:3", w: 4, h: 3 }, { name: "2.39:1", w: 2.39, h: 1 }, { name: "2:1", w: 2, h: 1 },
];

export function frameShapeOf(tl: Timeline): string | undefined {
  return frameShapes.find((s) => Math.abs(tl.w / tl.h - s.w / s.h) <= 0.01)?.name;
}

const even = (value: number) => Math.max(16, Math.round(value / 2) * 2);

// The frame size of a shape, keeping the timeline's short side.
export function frameShapeSize(width: number, height: number, w: number, h: number): [number, number] {
  const base = width / height > 16 / 9 + 1e-6 ? even((width * 9) / 16) : Math.min(width, height);
  if (w / h > 16 / 9) {
    const wide = even((base * 16) / 9);
    return [wide, Math.max(16, Math.round(wide / (w / h) / 4) * 4)];
  }
  return w >= h ? [even((base * w) / h), base] : [base, even((base * h) / w)];
}

export async function setFrameShape(w: number, h: number): Promise<void> {
  const tl = seen();
  if (!tl) return;
  const [width, height] = frameShapeSize(tl.w, tl.h, w, h);
  if (width !== tl.w || height !== tl.h) await runEdit([{ op: "timeline_set", width, height }], translate("Frame"));
}

export function fillCommands(tl: Timeline): Command[] {
  const video = new Set(tl.tracks.filter((t) => t.kind === "video").map((t) => t.id));
  const sources = readNow().sources;
  const out: Command[] = [];
  for (const clip of tl.clips) {
    const source = clip.src ? sources[clip.src] : undefined;
    if (!video.has(clip.track) || !source || isText(clip) || clip.anim?.scale) continue;
    const sw = source.w ?? 0;
    const sh = source.h ?? 0;
    const needed = sw && sh ? Math.max(tl.w / sw, tl.h / sh) / Math.min(tl.w / sw, tl.h / sh) : 1;
    if (Math.abs((clip.layer?.scale ?? 1) - needed) > 0.001) out.push({ op: "set", clip: clip.id, scale: needed });
  }
  return out;
}

export const fillCheck = (tl: Timeline) => fillCommands(tl).length > 0;

export async function fillFrame(): Promise<void> {
  const tl = seen();
  const commands = tl ? fillCommands(tl) : [];
  if (commands.length > 0) await runEdit(commands, translate("Fill the frame"));
}

// Where a new text goes: on a text row with room, else at the playhead;
// `want` frames long (three seconds unless told) where there is room.
export function textPlacement(tl: Timeline, at: number, want?: number): { at: number; len: number; track?: string } {
  const rate = rateOf(tl);
  const three = want && want > 0 ? want : Math.round(rate * 3);
  const r = mainEnd(tl);
  const rows = tl.tracks.filter((t) => {
    const clips = tl.clips.filter((c) => c.track === t.id);
    return t.kind === "video" && t.id !== "V1" && !t.lock && clips.length > 0 && clips.every(isText);
  });
  for (const row of rows) {
    const clips = tl.clips.filter((c) => c.track === row.id);
    const under = clips.find((c) => c.at <= at && clipEnd(c) > at);
    const start = under ? clipEnd(under) : at;
    const next = clips.filter((c) => c.at >= start).reduce((m, c) => Math.min(m, c.at), Infinity);
    const limit = r > start ? r - start : three;
    const len = Math.min(three, next - start, limit);
    if (len >= Math.min(Math.round(rate), limit) && len > 0) return { at: start, len, track: row.id };
  }
  return { at, len: Math.max(1, Math.min(three, r > at ? r - at : three)) };
}

export async function addText(look: string): Promise<void> {
  const tl = seen();
  if (!tl) return;
  const place = textPlacement(tl, playhead());
  const answer = await runEdit(
    [{ op: "title", text: translate("Your text"), look, at: place.at, len: place.len, ...(place.track ? { track: place.track } : {}) }],
    translate("Text"),
  );
  const made = answer?.timeline?.clips.find((c) => c.title && !tl.clips.some((o) => o.id === c.id));
  if (!made) return;
  setView({ sel: [made.id], edge: undefined });
  players.record?.seek(made.at + Math.min(Math.round(rateOf(tl) / 2), made.len - 1));
}

export function targetClip(tl: Timeline): Clip | undefined {
  const first = viewNow().sel[0];
  const picked = first ? tl.clips.find((c) => c.id === first) : undefined;
  if (picked) return picked;
  const at = playhead();
  return mainClips(tl).find((c) => c.at <= at && clipEnd(c) > at);
}

const moving = (clip: Clip, source: Source | undefined) => source !== undefined && !source.still && clipSpeed(clip) > 0;

// The trims that give a dissolve 8 frames of spare media at the cut.
export function dissolveTrims(tl: Timeline, clip: Clip, before: Clip): Command[] {
  const sources = readNow().sources;
  if (!moving(clip, sources[clip.src]) || !moving(before, sources[before.src])) return [];
  const rate = rateOf(tl);
  let head = 0;
  let tail = 0;
  const spare = () => handles(clip, sources, rate).before + head + handles(before, sources, rate).after + tail;
  while (spare() < 8 && head + tail < 32) {
    if (head <= tail) head++;
    else tail++;
  }
  const out: Command[] = [];
  if (head > 0) out.push({ op: "trim", clip: clip.id, edge: "head", delta: head, ripple: true });
  if (tail > 0) out.push({ op: "trim", clip: before.id, edge: "tail", delta: -tail, ripple: true });
  return out;
}

export async function addTransition(kind: string): Promise<void> {
  const tl = seen();
  if (!tl) return;
  const target = targetClip(tl);
  const atCut = (c: Clip) => c.track === "V1" && clipBefore(tl, c) !== undefined;
  const here = playhead();
  const cut = target && atCut(target) ? target : mainClips(tl).filter(atCut).sort((a, b) => Math.abs(a.at - here) - Math.abs(b.at - here))[0];
  if (!cut) {
    notify(translate("Add a second clip first: a transition goes between two"), { bad: true });
    return;
  }
  const before = clipBefore(tl, cut)!;
  const trims = kind === "dissolve" ? dissolveTrims(tl, cut, before) : [];
  await fittedEdit([...trims, { op: "transition", clip: cut.id, kind, linked: true }]);
}

export async function toggleLook(kind: string): Promise<void> {
  const tl = seen();
  const clip = tl ? targetClip(tl) : undefined;
  if (!clip) {
    notify(translate("Pick a clip first"), { bad: true });
    return;
  }
  const fx = clip.fx ?? [];
  const next = fx.some((f) => f.kind === kind) ? fx.filter((f) => f.kind !== kind) : [...fx, { kind, amount: lookStrength(kind) }];
  await runEdit([{ op: "set", clip: clip.id, fx: next }]);
}

export async function motionPreset(kind: string): Promise<void> {
  const tl = seen();
  const clip = tl ? targetClip(tl) : undefined;
  if (!clip) {
    notify(translate("Pick a clip first"), { bad: true });
    return;
  }
  await runEdit([{ op: "motion", clip: clip.id, kind }]);
}

// Media dropped on the timeline, placed one at a time as its import ends.
interface DropRecord {
  cut?: number;
}
interface DropItem {
  id: string;
  frame: number;
  drop: DropRecord;
}

const queue: DropItem[] = [];
let busy = false;
let stopWatching: (() => void) | undefined;

// The drops waiting for their imports belong to the project they were made
// in: a switch forgets them, so they hold up no drop in the next one.
onSwitch(() => {
  queue.length = 0;
  stopWatching?.();
  stopWatching = undefined;
});

export function placeImports(ids: string[], at: { frame: number; cut?: number }): void {
  const drop: DropRecord = at.cut === undefined ? {} : { cut: at.cut };
  for (const id of ids) queue.push({ id, frame: at.frame, drop });
  stopWatching ??= subscribe(() => void work());
  void work();
}

// Every store change calls this again; one source is added at a time.
async function work(): Promise<void> {
  if (busy) return;
  for (;;) {
    const s = readNow();
    const item = queue[0];
    if (!item || !s.tl) {
      stopWatching?.();
      stopWatching = undefined;
      return;
    }
    const record = s.imports.find((i) => i.id === item.id);
    if (record?.status === "failed") {
      queue.shift();
      continue;
    }
    const source = s.sources[item.id];
    if (!source || (record && record.status !== "done" && record.status !== "skipped")) return;
    queue.shift();
    busy = true;
    try {
      if (isSoundOnly(source)) await addSource(item.id, item.frame);
      else {
        const from = item.drop.cut;
        const end = await addSource(item.id, from);
        if (from !== undefined) item.drop.cut = end ?? from + placementLength(source, rateOf(s.tl));
      }
    } finally {
      busy = false;
    }
  }
}
