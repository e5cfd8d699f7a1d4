// The Pro edit page's timeline: the ruler over the track rows, the header
// column, the tool bar, zooming, scrolling, scrubbing, clip gestures and
// drops from the media pool. It keeps no copy of the timeline.
import {
  Fragment, memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState,
  type DragEvent, type PointerEvent, type ReactElement, type RefObject,
} from "react";
import { flushSync } from "react-dom";
import { bladeAt } from "../edits/clip-edits";
import { runEdit } from "../edits/edit-wrapper";
import { addTrack } from "../edits/track-edits";
import { readNow, useApp, type Proposal } from "../state/store";
import { translate } from "../i18n/language";
import { IconButton, TipZone, withTip } from "../kit/controls";
import { classList } from "../kit/small";
import type { Clip, Timeline, Track } from "../lib/records";
import { clipBefore, dissolveSplit, spokenLines } from "../lib/timeline";
import { players, setView, useView, viewNow } from "../view/view";
import { clipsIn, timelineIndex } from "./clip-index";
import { ClipView, type Proposed } from "./clip-view";
import { startDrag } from "./drag";
import { edgeCursor } from "./edge-cursor";
import { dropPool, poolType } from "./pool-drop";
import {
  editedGroup, pendingCommand, pendingReach, pressOn, previewGeometry, type Geometry, type GestureScene, type PendingEdit, type Tool,
} from "./gestures";
import {
  audioRowHeight, canvasSize, clampPpf, drawnLength, fitPpf, headerWidth, rowAt, rowHeight, rowsOf, rulerHeight, shownPpf, timelineRate,
  transcriptHeight, type Row,
} from "./layout";
import { Playhead } from "./playhead";
import { posterRules } from "./poster-rules";
import { CacheBars } from "./cache-bars";
import { ProposalBar } from "./proposal-bar";
import { Ruler } from "./ruler";
import { edgeScroll, wheelZoom } from "./scroll-zoom";
import { snapPoints, snapTo } from "./snap";
import { ToolBar } from "./tool-bar";
import { TrimReadout } from "./trim-readout";
import { TrackHeader } from "./track-header";
import { WaveLane, type WaveItem } from "./wave-lane";
import { inWindow, renderWindow, type RenderWindow } from "./window";
import { installTimelineZoom } from "./zoom-handle";
import { measureSince, measuring } from "../lib/measure";
import { MotionGraphicsSheet } from "../media/motion-graphics-sheet";
import css from "./timeline.module.css";

const playheadFrame = () => (players.record ? Math.round(players.record.clock.get()) : undefined);

export function proposalMarks(onScreen: Proposal | undefined): (id: string) => Proposed {
  const effects = onScreen?.effects as { added?: string[]; changed?: string[]; moved?: string[] } | undefined;
  if (!effects) return () => undefined;
  const changed = new Set([...(effects.added ?? []), ...(effects.changed ?? [])]);
  const moved = (effects.moved ?? []).length <= 6 ? new Set(effects.moved ?? []) : new Set<string>();
  return (id) => (changed.has(id) ? "changed" : moved.has(id) ? "moved" : undefined);
}

function sameWindow(a: RenderWindow, b: RenderWindow): boolean {
  return a[0] === b[0] && a[1] === b[1];
}

export function TimelinePanel(): ReactElement {
  const tl = useApp((s) => s.shown);
  const title = translate("Timeline");
  if (!tl) return <section className={css.panel} aria-label={title} />;
  return <TimelineBody tl={tl} />;
}

function TimelineBody({ tl }: { tl: Timeline }): ReactElement {
  const frameStart = measuring() ? performance.now() : 0;
  const sources = useApp((s) => s.sources);
  const onScreen = useApp((s) => s.onScreen);
  const marks = useMemo(() => proposalMarks(onScreen), [onScreen]);
  const tool = useView((s) => s.tool) as Tool;
  const storedPpf = useView((s) => s.ppf);
  const sel = useView((s) => s.sel);
  const edge = useView((s) => s.edge);
  const v = useView((s) => s.v);
  const a = useView((s) => s.a);
  const scroll = useRef<HTMLDivElement>(null);
  const headers = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  const [shown, setShown] = useState<RenderWindow>(() => renderWindow(0, 0));
  // The same for the rows, in content pixels from the ruler's top: clips on
  // rows scrolled far out of view are not drawn either.
  const [shownRows, setShownRows] = useState<RenderWindow>(() => renderWindow(0, 0));
  const [pending, setPending] = useState<PendingEdit | null>(null);
  const [motionSheet, setMotionSheet] = useState(false);
  const openMotionSheet = useCallback(() => setMotionSheet(true), []);
  const closeMotionSheet = useCallback(() => setMotionSheet(false), []);
  const ppf = shownPpf(storedPpf);
  const fps = timelineRate(tl);
  const rows = useMemo(() => rowsOf(tl), [tl]);
  const rowOf = useMemo(() => new Map(rows.map((r) => [r.track.id, r])), [rows]);
  const trackOf = useMemo(() => new Map(tl.tracks.map((t) => [t.id, t])), [tl]);
  const index = timelineIndex(tl);
  const size = canvasSize(tl, ppf, width, rows);
  const length = index.length;
  // The clip layer's width in frames: clips sit in it by shares of it.
  const span = drawnLength(tl);

  const latest = useRef({ tl, ppf, rows });
  latest.current = { tl, ppf, rows };
  const cursor = useMemo(() => edgeCursor(() => latest.current), []);

  const frameAt = useCallback((clientX: number) => {
    const box = scroll.current;
    if (!box) return 0;
    return Math.max(0, Math.round((clientX - box.getBoundingClientRect().left + box.scrollLeft) / latest.current.ppf));
  }, []);
  const rowUnder = useCallback((clientY: number): Row | undefined => {
    const box = scroll.current;
    if (!box) return undefined;
    return rowAt(latest.current.rows, clientY - box.getBoundingClientRect().top + box.scrollTop);
  }, []);

  // Zoom: the keys and the buttons reach it through the page-wide handle.
  // Drawn at once, so the wheel sets its scroll in the same frame; the
  // window is the one that scroll will show, so the scroll draws nothing more.
  const zoomBy = useCallback((factor: number, scrollFor?: (ppf: number) => number) => {
    const next = clampPpf(shownPpf(viewNow().ppf) * factor);
    const box = scroll.current;
    flushSync(() => {
      setView({ ppf: next });
      if (box && scrollFor) {
        const shows = renderWindow(scrollFor(next), box.clientWidth);
        setShown((old) => (sameWindow(old, shows) ? old : shows));
      }
    });
    return next;
  }, []);
  const fit = useCallback(() => {
    const box = scroll.current;
    if (!box) return;
    setView({ ppf: fitPpf(box.clientWidth, latest.current.tl) });
    requestAnimationFrame(() => box && (box.scrollLeft = 0));
  }, []);
  useEffect(() => {
    installTimelineZoom({
      fit,
      by: (factor) => {
        const box = scroll.current;
        const at = playheadFrame() ?? 0;
        const left = (ppf: number) => at * ppf - (box?.clientWidth ?? 0) / 2;
        const next = zoomBy(factor, left);
        if (box) box.scrollLeft = left(next);
      },
    });
  });

  // Fits by itself while the zoom is unset, and when the first clip arrives.
  const wasEmpty = useRef(length === 0);
  useEffect(() => {
    if (width > 100 && viewNow().ppf === 0) fit();
  }, [tl.id, width, fit]);
  useEffect(() => {
    if (wasEmpty.current && length > 0 && width > 100) fit();
    wasEmpty.current = length === 0;
  }, [length, width, fit]);

  // A frame's work ends once its layout is done: read a size to force it.
  useLayoutEffect(() => {
    if (!frameStart) return;
    void scroll.current?.offsetWidth;
    measureSince("timeline-frame", frameStart);
  });

  // Size, window, header scroll and the Ctrl-wheel zoom.
  useLayoutEffect(() => {
    const box = scroll.current;
    if (!box) return undefined;
    const place = () => {
      const next = renderWindow(box.scrollLeft, box.clientWidth);
      setShown((old) => (sameWindow(old, next) ? old : next));
      const rowsNext = renderWindow(box.scrollTop, box.clientHeight);
      setShownRows((old) => (sameWindow(old, rowsNext) ? old : rowsNext));
    };
    const measure = () => {
      setWidth(box.clientWidth);
      place();
    };
    measure();
    const sizes = new ResizeObserver(measure);
    sizes.observe(box);
    const onScroll = () => {
      if (headers.current) headers.current.scrollTop = box.scrollTop;
      // A scroll into another chunk is drawn in the frame that shows it,
      // rather than after it in a frame of its own.
      flushSync(place);
    };
    box.addEventListener("scroll", onScroll, { passive: true });
    return () => {
      sizes.disconnect();
      box.removeEventListener("scroll", onScroll);
    };
  }, []);
  useEffect(() => {
    const box = scroll.current;
    return box ? wheelZoom(box, frameAt, zoomBy, 0, true) : undefined;
  }, [frameAt, zoomBy]);

  // Scrubbing the record player from the ruler or an empty row part.
  const scrub = useCallback(
    (e: PointerEvent<HTMLElement>) => {
      const box = scroll.current;
      if (e.button !== 0 || !box) return;
      players.source?.stop();
      players.record?.stop();
      setView({ active: "record" });
      players.record?.seek(frameAt(e.clientX));
      const view = viewNow();
      const points = snapPoints(latest.current.tl, [], [view.recIn, view.recOut]);
      startDrag(box, {
        move: ({ clientX }) => players.record?.seek(snapTo(frameAt(clientX), points, latest.current.ppf, viewNow().snap)),
        end: () => undefined,
      });
    },
    [frameAt],
  );
  const pressRows = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    setView({ sel: [], edge: undefined });
    if (viewNow().tool !== "blade") scrub(e);
  };

  // A press on a clip: one stable callback for every memoised clip view.
  const onDown = useCallback(
    (e: PointerEvent<HTMLElement>, clip: Clip, track: Track) => {
      const box = scroll.current;
      if (e.button !== 0 || !box) return;
      e.stopPropagation();
      e.preventDefault();
      const view = viewNow();
      const { tl: now, ppf: zoom } = latest.current;
      const scene: GestureScene = {
        tl: now, sources: readNow().sources, ppf: zoom, snap: view.snap, tool: view.tool,
        playhead: playheadFrame(), recIn: view.recIn, recOut: view.recOut,
      };
      const x = e.clientX - e.currentTarget.getBoundingClientRect().left;
      const press = pressOn(scene, { clip, track, x, frame: frameAt(e.clientX), alt: e.altKey, shift: e.shiftKey, sel: view.sel });
      if (press.kind === "blade") return bladeAt(clip.id, press.at);
      if (press.kind === "none") return;
      if (press.kind === "edge") setView({ edge: press.edge, sel: [] });
      else setView({ sel: press.sel, edge: undefined, active: "record" });
      let last: PendingEdit | null = null;
      startDrag(box, {
        move: ({ clientX, clientY, scrolled }) => {
          if (!last && Math.abs(clientX - e.clientX) < 3 && Math.abs(clientY - e.clientY) < 3) return;
          const delta = Math.round((clientX - e.clientX + scrolled) / zoom);
          last = press.drag(delta, rowUnder(clientY)?.track);
          setPending(last);
        },
        end: () => {
          setPending(null);
          const shownNow = readNow().shown;
          const command = last && shownNow ? pendingCommand(shownNow, last) : undefined;
          if (command) void runEdit([command]);
        },
      });
    },
    [frameAt, rowUnder],
  );

  const onDragOver = (e: DragEvent<HTMLDivElement>) => {
    if (!e.dataTransfer.types.includes(poolType) || !scroll.current) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = "copy";
    edgeScroll(scroll.current, e.clientX);
  };
  const onDrop = (e: DragEvent<HTMLDivElement>) => {
    const id = e.dataTransfer.getData(poolType);
    if (!id) return;
    e.preventDefault();
    const row = rowUnder(e.clientY)?.track;
    void dropPool({ id, frame: frameAt(e.clientX), row, insert: e.ctrlKey || e.metaKey, ppf });
  };

  // Only clips that can reach the window are looked at: a pending edit moves
  // a clip's edges by at most its own frames.
  const near = useMemo(() => {
    const reach = 1 + pendingReach(pending);
    return clipsIn(index, shown[0] / ppf - reach, shown[1] / ppf + reach);
  }, [index, shown, ppf, pending]);
  const geometry = useMemo(() => {
    const group = editedGroup(tl, pending);
    return new Map(near.map((c) => [c.id, previewGeometry(tl, c, pending, group)]));
  }, [tl, near, pending]);
  const drawn = useMemo(
    () => near.filter((c) => {
      const g = geometry.get(c.id)!;
      const row = rowOf.get(g.track);
      return row !== undefined && inWindow(shown, g.at * ppf, g.len * ppf) && inWindow(shownRows, row.top, row.h);
    }),
    [near, geometry, shown, shownRows, rowOf, ppf],
  );
  const lanes = useMemo(() => {
    const byRow = new Map<string, WaveItem[]>();
    for (const clip of drawn) {
      const g = geometry.get(clip.id)!;
      if (rowOf.get(g.track)?.track.kind !== "audio") continue;
      const item: WaveItem = {
        id: clip.id, x: g.at * ppf, w: g.len * ppf, inn: g.in, len: g.len,
        wave: sources[clip.src]?.wave, alpha: clip.off ? 0.35 : 1,
      };
      const row = byRow.get(g.track);
      if (row) row.push(item);
      else byRow.set(g.track, [item]);
    }
    return byRow;
  }, [drawn, geometry, rowOf, ppf, sources]);
  const noItems = useMemo<WaveItem[]>(() => [], []);
  const posters = useMemo(() => posterRules(sources, css.strip), [sources]);
  const selected = useMemo(() => new Set(sel), [sel]);
  // The left clip of a selected roll: the clip starting where it ends shows its bar too.
  const rolled = useMemo(() => (edge?.side === "roll" ? tl.clips.filter((c) => c.id === edge.clip) : []), [tl, edge]);

  const firstAudio = rows.find((r) => r.track.kind === "audio")?.track.id ?? "A1";
  const lines = useMemo(() => spokenLines(tl, sources, firstAudio), [tl, sources, firstAudio]);
  // Elements kept from render to render, so that a zoom or a scroll leaves them be.
  const sheet = useMemo(() => <MotionGraphicsSheet open={motionSheet} onClose={closeMotionSheet} />, [motionSheet, closeMotionSheet]);
  const proposalBar = useMemo(() => <ProposalBar />, []);
  const rowsBottom = rows.length > 0 ? rows[rows.length - 1].top + rows[rows.length - 1].h : rulerHeight;

  return (
    <section className={css.panel} aria-label={translate("Timeline")} data-tool={tool}
      data-trimming={pending?.kind === "trim" || pending?.kind === "roll" ? pending.kind : undefined}>
      <style>{posters.css}</style>
      <ToolBar tl={tl} onMotion={openMotionSheet} />
      {sheet}
      {proposalBar}
      <div className={css.body}>
        <Headers rows={rows} v={v} a={a} spoken={lines.length > 0} headers={headers} scroll={scroll} />
        <div
          className={css.scroll}
          ref={scroll}
          onPointerDown={(e) => e.button === 0 && e.target === e.currentTarget && setView({ sel: [], edge: undefined })}
          onDragOver={onDragOver}
          onDrop={onDrop}
        >
          <div className={css.canvas} style={{ width: size.w, height: size.h }}>
            <Ruler tl={tl} ppf={ppf} fps={fps} width={size.w} window={shown} scroll={scroll} onScrub={scrub} />
            <CacheBars tl={tl} ppf={ppf} />
            {rows.map((r) => (
              <Fragment key={r.track.id}>
                <div
                  className={classList(css.row, r.track.kind === "audio" ? css.audioRow : css.videoRow, r.track.lock && css.locked, (r.track.mute || r.track.off) && css.dimmed)}
                  style={{ top: r.top, height: r.h }}
                  onPointerDown={pressRows}
                />
                {r.track.kind === "audio" && (
                  <div className={classList(css.laneClip, r.track.mute && css.dimmed)} style={{ top: r.top + 2, height: audioRowHeight - 4 }}>
                    <WaveLane
                      clipped
                      parentWidth={size.w}
                      scroll={scroll}
                      items={lanes.get(r.track.id) ?? noItems}
                      top={0}
                      h={audioRowHeight - 4}
                      pad={0}
                      fps={fps}
                      fill="--clip-audio"
                      radius="3"
                    />
                  </div>
                )}
              </Fragment>
            ))}
            {/* One tooltip for all the clips: a trigger each costs a zoom that draws many. */}
            <TipZone className={css.clips} style={{ width: span * ppf }} side="top" onPointerMove={cursor.move} onPointerLeave={cursor.leave}>
              {drawn.map((clip) => {
                const g = geometry.get(clip.id)!;
                const row = rowOf.get(g.track);
                const own = trackOf.get(clip.track);
                if (!row || !own) return null;
                const w = g.len * ppf;
                const edgeIn = rolled.some((c) => c.track === clip.track && c.at + c.len === clip.at);
                return (
                  <ClipView
                    key={clip.id}
                    clip={clip}
                    track={own}
                    source={sources[clip.src]}
                    at={g.at}
                    len={g.len}
                    span={span}
                    named={w > 30}
                    postered={w > 24}
                    poster={posters.numberOf.get(clip.src)}
                    top={row.top}
                    h={rowHeight(own.kind)}
                    fps={fps}
                    startAt={tl.start ?? 0}
                    selected={selected.has(clip.id)}
                    edge={edge?.clip === clip.id ? edge.side : undefined}
                    edgeIn={edgeIn}
                    dragging={pending !== null}
                    proposed={marks(clip.id)}
                    onDown={onDown}
                  />
                );
              })}
            </TipZone>
            <Dissolves tl={tl} drawn={drawn} rowOf={rowOf} ppf={ppf} fps={fps} geometry={geometry} />
            <TrimReadout tl={tl} pending={pending} geometry={geometry} rowOf={rowOf} ppf={ppf} fps={fps} />
            {ppf * fps >= 6 && (
              <div className={css.transcript} style={{ top: rowsBottom, height: transcriptHeight }}>
                {lines
                  .filter((l) => inWindow(shown, l.at * ppf, l.len * ppf))
                  .map((l) => (
                    <Fragment key={`${l.clip}:${l.at}`}>
                      {withTip(
                        <span className={css.line} style={{ left: l.at * ppf, width: l.len * ppf }}>
                          {l.text}
                        </span>,
                        { tip: l.text },
                      )}
                    </Fragment>
                  ))}
              </div>
            )}
            <Playhead ppf={ppf} scroll={scroll} />
          </div>
        </div>
      </div>
    </section>
  );
}

interface HeadersProps {
  rows: readonly Row[];
  v: string | null;
  a: string | null;
  spoken: boolean;
  headers: RefObject<HTMLDivElement | null>;
  scroll: RefObject<HTMLDivElement | null>;
}

// The header column: a zoom or a scroll of the rows leaves it as it is.
const Headers = memo(function Headers({ rows, v, a, spoken, headers, scroll }: HeadersProps): ReactElement {
  return (
    <div className={css.headers} ref={headers} style={{ width: headerWidth }} onWheel={(e) => scroll.current && (scroll.current.scrollTop += e.deltaY)}>
      <div className={css.headerTop} style={{ height: rulerHeight }} />
      {rows.map((r) => (
        <TrackHeader key={r.track.id} track={r.track} target={r.track.kind === "audio" ? r.track.id === a : r.track.id === v} />
      ))}
      <div className={css.transcriptHeader} style={{ height: transcriptHeight }}>
        {spoken && translate("Transcript")}
      </div>
      <div className={css.addTracks}>
        <IconButton icon="plus" text="+V" tip={translate("Add a video track")} onClick={() => void addTrack("video")} />
        <IconButton icon="plus" text="+A" tip={translate("Add an audio track")} onClick={() => void addTrack("audio")} />
      </div>
    </div>
  );
});

interface DissolvesProps {
  tl: Timeline;
  // The clips drawn in the window, each with its preview geometry.
  drawn: readonly Clip[];
  rowOf: ReadonlyMap<string, Row>;
  ppf: number;
  fps: number;
  geometry: ReadonlyMap<string, Geometry>;
}

type Split = { before: number; after: number };

function Dissolves({ tl, drawn, rowOf, ppf, fps, geometry }: DissolvesProps): ReactElement {
  const sources = useApp((s) => s.sources);
  // Each split is worked out once per timeline, when its clip is first drawn.
  const splits = useMemo(() => new Map<string, Split>(), [tl, sources, fps]);
  const splitOf = (clip: Clip) => {
    let split = splits.get(clip.id);
    if (!split) splits.set(clip.id, (split = dissolveSplit(clipBefore(tl, clip), clip, sources, fps)));
    return split;
  };
  return (
    <>
      {drawn.map((clip) => {
        const row = rowOf.get(clip.track);
        if (!clip.dissolve || !row || geometry.get(clip.id)?.at !== clip.at) return null;
        const { before, after } = splitOf(clip);
        if (before === 0 && after === 0) return null;
        const mark = (
          <span
            key={clip.id}
            className={css.dissolve}
            style={{ left: (clip.at - before) * ppf, width: Math.max(6, (before + after) * ppf), top: row.top + 2, height: row.h - 4 }}
          />
        );
        return <Fragment key={clip.id}>{withTip(mark, { tip: translate("Dissolve · {n} frames", { n: before + after }) })}</Fragment>;
      })}
    </>
  );
}
