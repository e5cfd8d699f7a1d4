// One clip's box on the Lite timeline: a focusable button with its poster
// strip, name, dissolve mark and the two trim handles.
import { memo, type KeyboardEvent, type PointerEvent, type ReactElement } from "react";
import { translate } from "../../i18n/language";
import type { Clip, Source } from "../../lib/records";
import { handleWidth, minutesText, type DragMode } from "./lite-scale";
import css from "./lite-timeline.module.css";

export type ClipKind = "main" | "words" | "adjust" | "sound" | "picture";

export function liteClipName(clip: Clip, source: Source | undefined): string {
  if (clip.title) return clip.title.text.split("\n")[0];
  if (clip.motion) return clip.motion.name;
  if (clip.adjustment) return translate("Adjustment layer");
  return source?.name ?? clip.src;
}

export function liteClipLabel(name: string, clip: Clip, fps: number): { label: string; length: string } {
  const length = minutesText(Math.max(1, Math.round(clip.len / fps)));
  return { label: translate("{name}, starts at {start}, {length} long", { name, start: minutesText(clip.at / fps), length }), length };
}

interface LiteClipProps {
  clip: Clip;
  source: Source | undefined;
  kind: ClipKind;
  left: number;
  width: number;
  top: number;
  h: number;
  fps: number;
  selected: boolean;
  dragged: boolean;
  poster: number | undefined;
  onPress: (e: PointerEvent<HTMLElement>, clip: Clip, mode: DragMode) => void;
  onToggle: (clip: string, add: boolean) => void;
}

export const LiteClip = memo(function LiteClip(props: LiteClipProps): ReactElement {
  const { clip, source, kind, left, width, top, h, fps, selected, dragged, poster, onPress, onToggle } = props;
  const name = liteClipName(clip, source);
  const { label, length } = liteClipLabel(name, clip, fps);
  // On a clip too narrow for both handles and a body, each handle takes a third.
  const grip = Math.min(handleWidth, width / 3);
  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>) => {
    if ((e.key !== "Enter" && e.key !== " ") || e.ctrlKey || e.metaKey || e.altKey) return;
    e.preventDefault();
    onToggle(clip.id, e.shiftKey);
  };
  const press = (mode: DragMode) => (e: PointerEvent<HTMLElement>) => {
    e.stopPropagation();
    onPress(e, clip, mode);
  };
  return (
    <button
      type="button"
      className={css.clip}
      data-clip={clip.id}
      data-kind={kind}
      data-dragged={dragged || undefined}
      aria-pressed={selected}
      aria-label={label}
      title={`${name} · ${length}`}
      style={{ left, width, top, height: h }}
      onPointerDown={press("move")}
      onKeyDown={onKeyDown}
    >
      {poster !== undefined && <span className={css.strip} data-poster={poster} />}
      {width > 36 && <span className={css.name}>{name}</span>}
      {(clip.dissolve ?? 0) > 0 && <span className={css.dissolve} />}
      <span className={css.handle} data-side="head" style={{ width: grip }} onPointerDown={press("head")} />
      <span className={css.handle} data-side="tail" style={{ width: grip }} onPointerDown={press("tail")} />
    </button>
  );
});
