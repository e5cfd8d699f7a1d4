// One clip's box in the Pro timeline. Names and texts come from outside
// (sources, titles, agents) and are only ever drawn as text nodes.
import { memo, type PointerEvent, type ReactElement } from "react";
import { classList } from "../kit/small";
import type { Clip, Source, Track } from "../lib/records";
import { clipAriaLabel, clipName, clipNotes, clipTip, isOffline, titleLines } from "./clip-facts";
import css from "./timeline.module.css";

export type Proposed = "changed" | "moved" | undefined;

export interface ClipViewProps {
  clip: Clip;
  track: Track;
  source: Source | undefined;
  // Where it is drawn, in frames, as shares of `span` frames: the clip layer
  // is span × ppf wide, so a zoom resizes that layer alone and neither
  // redraws nor restyles a clip.
  at: number;
  len: number;
  span: number;
  // Whether its box is wide enough for its name, and for its poster.
  named: boolean;
  postered: boolean;
  // Its source's poster as the number of its style rule, if it has one.
  poster: number | undefined;
  top: number;
  h: number;
  fps: number;
  startAt: number;
  selected: boolean;
  edge: "head" | "tail" | "roll" | undefined;
  edgeIn: boolean;
  dragging: boolean;
  proposed: Proposed;
  onDown: (event: PointerEvent<HTMLElement>, clip: Clip, track: Track) => void;
}

function kindClass(clip: Clip, track: Track): string {
  if (clip.title) return css.title;
  if (clip.motion) return css.motion;
  if (clip.adjustment) return css.adjustment;
  return track.kind === "audio" ? css.audio : css.video;
}

// A part of the box's width (or of the layer's), so that a zoom leaves the
// box and its insides alone.
const share = (n: number, of: number) => `${(100 * n) / Math.max(1, of)}%`;

function ClipViewBody(props: ClipViewProps): ReactElement {
  const { clip, track, source, at, len, span, named, postered, poster, top, h, fps, startAt, selected, edge, edgeIn, dragging, proposed, onDown } = props;
  const audio = track.kind === "audio";
  const offline = isOffline(clip, track, source);
  const strip = !audio && postered && poster !== undefined;
  const notes = clipNotes(clip, source);
  return (
    <div
      role="group"
      aria-roledescription="clip"
      aria-label={clipAriaLabel(clip, source, fps, startAt)}
      data-clip={clip.id}
      data-tip={clipTip(clip, source, fps)}
      className={classList(
        css.clip, kindClass(clip, track), selected && css.selected, clip.off && css.off, offline && css.offline,
        dragging && css.still, (track.mute || track.off) && css.dimmed,
      )}
      style={{ left: share(at, span), width: `max(1px, ${share(len, span)})`, top: top + 2, height: h - 4 }}
      onPointerDown={(e) => onDown(e, clip, track)}
    >
      {proposed && <span className={classList(css.proposed, proposed === "moved" && css.movedMark)} data-proposed={proposed} />}
      {clip.fade_in ? <span className={css.fadeIn} style={{ width: share(clip.fade_in, len) }} /> : null}
      {clip.fade_out ? <span className={css.fadeOut} style={{ width: share(clip.fade_out, len) }} /> : null}
      {strip && <span className={css.strip} data-poster={poster} />}
      {named &&
        (clip.title ? (
          <span className={css.titleText}>{titleLines(clip)}</span>
        ) : (
          // A name alone is the bar's own text: one element less to lay out for most clips.
          <span className={classList(css.nameBar, audio && css.nameTop, notes.length === 0 && css.nameOnly)}>
            {notes.length > 0 ? (
              <>
                <span className={css.name}>{clipName(clip, source)}</span>
                <span className={css.notes}>{notes.join(" · ")}</span>
              </>
            ) : (
              clipName(clip, source)
            )}
          </span>
        ))}
      {(edge === "head" || edgeIn) && <span className={css.edgeHead} />}
      {(edge === "tail" || edge === "roll") && <span className={css.edgeTail} />}
    </div>
  );
}

export const ClipView = memo(ClipViewBody);
