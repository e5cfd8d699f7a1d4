// The Lite page's timeline: V1 with the rows that hold clips, counted in
// seconds and zoomed as a factor over the whole timeline; a body drag moves
// (and reorders on V1), the edge handles trim, and sources and files drop in.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type PointerEvent, type ReactElement } from "react";
import { translate } from "../../i18n/language";
import { clamp } from "../../kit/small";
import type { Clip, Timeline, Track } from "../../lib/records";
import { measureSince, measuring } from "../../lib/measure";
import { useSignal } from "../../lib/signal";
import { dropSlot, nearestMainCut } from "../../edits/quick-edits";
import { readNow, useApp } from "../../state/store";
import { players, setView, useView, viewNow } from "../../view/view";
import { startDrag } from "../../timeline/drag";
import { posterRules } from "../../timeline/poster-rules";
import { poolType } from "../../timeline/pool-drop";
import { edgeScroll, wheelZoom } from "../../timeline/scroll-zoom";
import { snapPoints, snapTo } from "../../timeline/snap";
import { WaveLane, type WaveItem } from "../../timeline/wave-lane";
import { installTimelineZoom } from "../../timeline/zoom-handle";
import { LiteClip, type ClipKind } from "./lite-clip";
import { dragShift, dropFiles, dropSource, releaseDrag } from "./lite-gestures";
import { LiteRuler } from "./lite-ruler";
import {
  clampZoom, frameX, inset, liteClipBox, liteRows, liteScale, rippleShift, startWidth, type ClipDrag, type DragMode, type LiteRow,
} from "./lite-scale";
import { LiteToolBar } from "./lite-tool-bar";
import css from "./lite-timeline.module.css";

const playheadFrame = () => (players.record ? Math.round(players.record.clock.get()) : undefined);

export function toggleSelect(clip: string, add: boolean): void {
  setView((s) => ({ sel: add ? (s.sel.includes(clip) ? s.sel.filter((c) => c !== clip) : [...s.sel, clip]) : [clip], edge: undefined }));
}

function seekTo(frame: number, length: number): void {
  players.record?.stop();
  players.record?.seek(clamp(Math.round(frame), 0, Math.max(0, length - 1)));
}

function kindOf(clip: Clip, track: Track): ClipKind {
  if (track.kind === "audio") return "sound";
  if (clip.title || clip.motion) return "words";
  if (clip.adjustment) return "adjust";
  return clip.track === "V1" ? "main" : "picture";
}

const holdsDrop = (e: DragEvent) => e.dataTransfer.types.includes("Files") || e.dataTransfer.types.includes(poolType);

export function LiteTimeline(): ReactElement | null {
  const tl = useApp((s) => s.shown);
  return tl ? <LiteBody tl={tl} /> : null;
}

function LiteBody({ tl }: { tl: Timeline }): ReactElement {
  const frameStart = measuring() ? performance.now() : 0;
  const sources = useApp((s) => s.sources);
  const sel = useView((s) => s.sel);
  useView((s) => s.pv);
  const scroll = useRef<HTMLDivElement>(null);
  const line = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(startWidth);
  const [zoom, setZoomState] = useState(1);
  const zoomNow = useRef(1);
  const [drag, setDrag] = useState<ClipDrag>();
  const [target, setTarget] = useState<{ row: string; f: number }>();

  const scale = liteScale(tl, width, zoom);
  const { fps, length, ppf, laneWidth } = scale;
  const { rows, height } = useMemo(() => liteRows(tl), [tl]);
  const latest = useRef({ tl, ppf, rows, width });
  latest.current = { tl, ppf, rows, width };

  // The zoom is applied at once, so the scroll that follows reads the new scale.
  const setZoom = useCallback((next: number) => {
    zoomNow.current = clampZoom(next);
    setZoomState(zoomNow.current);
    return liteScale(latest.current.tl, latest.current.width, zoomNow.current).ppf;
  }, []);
  const fit = useCallback(() => {
    setZoom(1);
    requestAnimationFrame(() => scroll.current && (scroll.current.scrollLeft = 0));
  }, [setZoom]);
  const by = useCallback(
    (factor: number) => {
      const next = setZoom(zoomNow.current * factor);
      const box = scroll.current;
      const at = playheadFrame() ?? 0;
      requestAnimationFrame(() => box && (box.scrollLeft = inset + at * next - box.clientWidth / 2));
    },
    [setZoom],
  );
  useEffect(() => installTimelineZoom({ fit, by }), [fit, by]);

  const frameAt = useCallback((clientX: number) => {
    const box = scroll.current;
    if (!box) return 0;
    return (clientX - box.getBoundingClientRect().left + box.scrollLeft - inset) / latest.current.ppf;
  }, []);
  const rowUnder = useCallback((clientY: number): LiteRow | undefined => {
    const box = scroll.current;
    if (!box) return undefined;
    const y = clientY - box.getBoundingClientRect().top + box.scrollTop;
    return latest.current.rows.find((r) => y >= r.top - 4 && y < r.top + r.h + 4);
  }, []);

  useLayoutEffect(() => {
    const box = scroll.current;
    if (!box) return undefined;
    const measure = () => setWidth(box.clientWidth || startWidth);
    measure();
    const sizes = new ResizeObserver(measure);
    sizes.observe(box);
    return () => sizes.disconnect();
  }, []);
  // A frame's work ends once its layout is done: read a size to force it.
  useLayoutEffect(() => {
    if (!frameStart) return;
    void scroll.current?.offsetWidth;
    measureSince("lite-timeline-frame", frameStart);
  });
  const baseScale = liteScale(tl, width, 1).ppf;
  useEffect(() => {
    const box = scroll.current;
    return box ? wheelZoom(box, frameAt, (factor) => setZoom(zoomNow.current * factor), inset) : undefined;
  }, [baseScale, frameAt, setZoom]);

  // The playhead moves outside the render cycle; while playing the view follows it.
  const player = players.record;
  const placeLine = (frame: number) => {
    const x = frameX(frame, latest.current.ppf);
    if (line.current) line.current.style.transform = `translateX(${x}px)`;
    const box = scroll.current;
    if (!box || !player?.playing) return;
    if (x > box.scrollLeft + box.clientWidth - 60 || x < box.scrollLeft) box.scrollLeft = x - 60;
  };
  useSignal(player?.clock, placeLine, [player]);
  useLayoutEffect(() => placeLine(player?.clock.get() ?? 0));

  const scrub = useCallback((e: PointerEvent<HTMLElement>) => {
    const box = scroll.current;
    if (e.button !== 0 || !box) return;
    const view = viewNow();
    const points = snapPoints(latest.current.tl, [], [view.recIn, view.recOut]);
    const seek = (clientX: number) => {
      const { tl: now, ppf: zoomed } = latest.current;
      const f = Math.round(frameAt(clientX));
      seekTo(snapTo(f, points, zoomed, viewNow().snap), liteScale(now, 0, 1).length);
    };
    seek(e.clientX);
    startDrag(box, { move: ({ clientX }) => seek(clientX), end: () => undefined });
  }, [frameAt]);

  const pressLane = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || (e.target as Element).closest("[data-clip], [data-ruler]")) return;
    setView({ sel: [], edge: undefined });
    seekTo(frameAt(e.clientX), length);
  };

  const onPress = useCallback((e: PointerEvent<HTMLElement>, clip: Clip, mode: DragMode) => {
    const box = scroll.current;
    if (e.button !== 0 || !box) return;
    e.stopPropagation();
    e.preventDefault();
    if (mode === "move" && e.shiftKey) return toggleSelect(clip.id, true);
    if (mode !== "move" || !viewNow().sel.includes(clip.id)) setView({ sel: [clip.id], edge: undefined });
    const x0 = e.clientX;
    const start: ClipDrag = { id: clip.id, mode, x0, dx: 0, f: clip.at, moved: false, ripple: mode !== "move" && clip.track === "V1", row: clip.track };
    let last = start;
    startDrag(box, {
      move: ({ clientX, clientY, scrolled }) => {
        const { tl: now, ppf: zoomed } = latest.current;
        const view = viewNow();
        const r = Math.round((clientX - x0 + scrolled) / zoomed);
        const s = dragShift({ tl: now, sources: readNow().sources, ppf: zoomed, snap: view.snap, playhead: playheadFrame(), recIn: view.recIn, recOut: view.recOut }, clip, mode, r);
        last = {
          ...last, dx: s * zoomed, f: Math.round(frameAt(clientX)), row: rowUnder(clientY)?.track.id,
          moved: last.moved || Math.abs(clientX - x0) > 3,
        };
        setDrag(last);
      },
      end: () => {
        setDrag(undefined);
        const shown = readNow().shown;
        if (shown) void releaseDrag(shown, last, latest.current.ppf);
      },
    });
  }, [frameAt, rowUnder]);

  // Drops: a row's target wins over the lane's; over V1 the nearest cut.
  const dropFrame = (clientX: number) => Math.max(0, Math.round(frameAt(clientX)));
  const snappedDrop = (clientX: number) => {
    const view = viewNow();
    return snapTo(dropFrame(clientX), snapPoints(tl, [], [playheadFrame(), view.recIn, view.recOut]), ppf, view.snap);
  };
  const onDragOver = (e: DragEvent<HTMLDivElement>) => {
    if (!holdsDrop(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = "copy";
    const row = rowUnder(e.clientY)?.track.id ?? "";
    const f = row === "V1" ? nearestMainCut(tl, dropFrame(e.clientX)) : snappedDrop(e.clientX);
    setTarget((old) => (old?.row === row && old.f === f ? old : { row, f }));
  };
  const onDrop = (e: DragEvent<HTMLDivElement>) => {
    if (!holdsDrop(e)) return;
    e.preventDefault();
    setTarget(undefined);
    const row = rowUnder(e.clientY)?.track;
    const id = e.dataTransfer.getData(poolType);
    if (id) void dropSource(tl, readNow().sources, id, row, snappedDrop(e.clientX));
    else void dropFiles(tl, Array.from(e.dataTransfer.files), dropFrame(e.clientX), row?.id === "V1");
  };

  const posters = useMemo(() => posterRules(sources, css.strip), [sources]);
  const selected = useMemo(() => new Set(sel), [sel]);
  const rowOf = useMemo(() => new Map(rows.map((r) => [r.track.id, r])), [rows]);
  const dragged = drag ? tl.clips.find((c) => c.id === drag.id) : undefined;
  const boxes = useMemo(
    () =>
      tl.clips.flatMap((clip) => {
        const row = rowOf.get(clip.track);
        if (!row) return [];
        const x = frameX(clip.at, ppf) + rippleShift(clip, dragged, drag);
        return [{ clip, row, ...liteClipBox(clip, x, ppf, drag) }];
      }),
    [tl, rowOf, ppf, drag, dragged],
  );
  const lanes = useMemo(() => {
    const byRow = new Map<string, WaveItem[]>();
    for (const { clip, row, left, width: w } of boxes) {
      if (row.track.kind !== "audio") continue;
      const item: WaveItem = { id: clip.id, x: left, w, inn: clip.in, len: clip.len, wave: sources[clip.src]?.wave, alpha: drag?.id === clip.id ? 0.75 : 1 };
      byRow.set(row.track.id, [...(byRow.get(row.track.id) ?? []), item]);
    }
    return byRow;
  }, [boxes, sources, drag]);
  const main = rowOf.get("V1")!;
  const slot = drag?.moved && drag.mode === "move" && dragged?.track === "V1" ? dropSlot(tl, drag.id, drag.f).at : target?.row === "V1" ? target.f : undefined;

  return (
    <div className={css.panel} data-lite-timeline>
      <style>{posters.css}</style>
      <LiteToolBar zoom={zoom} setZoom={setZoom} by={by} fit={fit} />
      <div
        className={css.scroll}
        ref={scroll}
        onDragOverCapture={(e) => holdsDrop(e) && scroll.current && edgeScroll(scroll.current, e.clientX)}
        onDragOver={onDragOver}
        onDragLeave={(e) => !e.currentTarget.contains(e.relatedTarget as Node) && setTarget(undefined)}
        onDrop={onDrop}
      >
        <div className={css.lane} style={{ width: laneWidth, height }} onPointerDown={pressLane}>
          <LiteRuler tl={tl} ppf={ppf} fps={fps} span={scale.span} width={laneWidth} scroll={scroll} onScrub={scrub} />
          {rows.map((r) => (
            <div
              key={r.track.id}
              className={r.track.id === "V1" ? `${css.row} ${css.mainRow}` : css.row}
              data-row={r.track.id}
              data-target={target?.row === r.track.id || undefined}
              style={{ top: r.top, height: r.h }}
            >
              {r.track.id === "V1" && !tl.clips.some((c) => c.track === "V1") && <span className={css.hint}>{translate("Drag clips here, or click + on a clip")}</span>}
            </div>
          ))}
          {rows.filter((r) => r.track.kind === "audio").map((r) => (
            <WaveLane key={r.track.id} scroll={scroll} items={lanes.get(r.track.id) ?? []} top={r.top + 2} h={r.h - 4} pad={0} fps={fps} fill="--clip-sound" radius="--r-3" />
          ))}
          {boxes.map(({ clip, row, left, width: w }) => (
            <LiteClip
              key={clip.id}
              clip={clip}
              source={sources[clip.src]}
              kind={kindOf(clip, row.track)}
              left={left}
              width={w}
              top={row.top}
              h={row.h}
              fps={fps}
              selected={selected.has(clip.id)}
              dragged={drag?.moved === true && drag.id === clip.id}
              poster={row.track.kind === "audio" || clip.title || clip.motion ? undefined : posters.numberOf.get(clip.src)}
              onPress={onPress}
              onToggle={toggleSelect}
            />
          ))}
          {slot !== undefined && <span className={css.slot} style={{ left: frameX(slot, ppf), top: main.top, height: main.h }} />}
          {player && <div ref={line} className={css.playhead} aria-hidden />}
        </div>
      </div>
    </div>
  );
}
