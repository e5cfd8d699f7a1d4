// Handles over the timeline viewer's picture to move and size the masks of
// the first selected clip; a drag previews on the timeline on screen and
// lands as one edit on release.
import { useEffect, useRef, useState, type PointerEvent, type ReactElement, type RefObject } from "react";
import { translate } from "../i18n/language";
import { classList } from "../kit/small";
import type { Clip } from "../lib/records";
import { firstSelectedClip } from "../lib/timeline";
import { useSignal } from "../lib/signal";
import type { Player } from "../player/player";
import { preview, useApp } from "../state/store";
import { useView } from "../view/view";
import { runEdit } from "../edits/edit-wrapper";
import { maskAt, maskBox, maskChanged, maskEdit, moveMask, movePoint, sizeMask, type MaskPatch, type MaskResult } from "./mask-edit";
import css from "./viewer-panel.module.css";

type Grip = { mask: number; kind: "move" | "size" } | { mask: number; kind: "point"; point: number };

interface Drag {
  grip: Grip;
  result?: MaskResult;
}

interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

// The frame within the clip under the record clock.
const clipFrame = (clip: Clip, clock: number) => Math.min(Math.max(0, clip.len - 1), Math.max(0, Math.round(clock) - clip.at));

// The picture's rectangle within the stage, laid out again as the stage resizes.
function usePictureRect(player: Player, stage: RefObject<HTMLDivElement | null>): Rect {
  const [rect, setRect] = useState<Rect>(() => player.picRect());
  const shown = useApp((s) => s.shown);
  useEffect(() => {
    const measure = () => setRect((was) => {
      const now = player.picRect();
      return was.x === now.x && was.y === now.y && was.w === now.w && was.h === now.h ? was : now;
    });
    measure();
    if (!stage.current || typeof ResizeObserver === "undefined") return undefined;
    const watch = new ResizeObserver(measure);
    watch.observe(stage.current);
    return () => watch.disconnect();
  }, [player, stage, shown?.w, shown?.h]);
  return rect;
}

function Handles({ clip, player, stage }: { clip: Clip; player: Player; stage: RefObject<HTMLDivElement | null> }): ReactElement {
  const rect = usePictureRect(player, stage);
  const layer = useRef<HTMLDivElement>(null);
  const follows = Object.keys(clip.anim ?? {}).some((name) => name.startsWith("mask"));
  const [ticked, setTicked] = useState(0);
  useSignal(follows ? player.clock : undefined, (clock) => setTicked(clipFrame(clip, clock)), [clip.at, clip.len]);
  const f = follows ? ticked : clipFrame(clip, player.clock.get());
  // Kept in a ref as well, so a release right after a move reads that move.
  const [drag, showDrag] = useState<Drag>();
  const live = useRef<Drag>(undefined);
  const setDrag = (next: Drag | undefined) => {
    live.current = next;
    showDrag(next);
  };
  const masks = drag?.result?.masks ?? clip.masks ?? [];
  const anim = drag?.result ? { ...clip.anim, ...drag.result.anim } : clip.anim;

  const press = (grip: Grip) => (e: PointerEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    e.currentTarget.setPointerCapture(e.pointerId);
    setDrag({ grip });
  };
  const move = (e: PointerEvent<HTMLElement>) => {
    const now = live.current;
    if (!now || !layer.current) return;
    const box = layer.current.getBoundingClientRect();
    const x = Math.min(1, Math.max(0, (e.clientX - box.left) / (box.width || 1)));
    const y = Math.min(1, Math.max(0, (e.clientY - box.top) / (box.height || 1)));
    const { grip } = now;
    const mask = (clip.masks ?? [])[grip.mask];
    if (!mask) return;
    let patch: MaskPatch;
    if (grip.kind === "point") patch = movePoint(mask, grip.point, x, y);
    else if (grip.kind === "move") patch = moveMask(x, y);
    else patch = sizeMask(mask, grip.mask, clip.anim, f, x, y);
    const result = maskEdit(clip, grip.mask, f, patch);
    setDrag({ grip, result });
    preview(clip.id, { masks: result.masks, anim: { ...clip.anim, ...result.anim } });
  };
  const release = async () => {
    const result = live.current?.result;
    if (!live.current) return;
    live.current = undefined;
    if (result && maskChanged(result, clip)) {
      const anim = Object.keys(result.anim).length > 0 ? { anim: result.anim } : {};
      await runEdit([{ op: "set", clip: clip.id, masks: result.masks, ...anim }]);
    }
    setDrag(undefined);
    preview();
  };
  const grip = (g: Grip) => ({ onPointerDown: press(g), onPointerMove: move, onPointerUp: () => void release(), onPointerCancel: () => void release() });

  return (
    <div ref={layer} className={css.masks} style={{ left: rect.x, top: rect.y, width: rect.w, height: rect.h }}>
      {masks.map((mask, index) => {
        if (mask.shape === "poly")
          return (mask.points ?? []).map(([x, y], point) => (
            <button key={`${index}.${point}`} type="button" className={css.maskPoint} style={{ left: `${x * 100}%`, top: `${y * 100}%` }}
              aria-label={translate("Point {n}", { n: point + 1 })} {...grip({ mask: index, kind: "point", point })} />
          ));
        const place = maskAt(mask, index, anim, f);
        const box = maskBox(mask, place);
        return (
          <div key={index} className={classList(css.maskBox, mask.shape === "ellipse" && css.maskRound)}
            style={{ left: `${box.left * 100}%`, top: `${box.top * 100}%`, width: `${box.w * 100}%`, height: `${box.h * 100}%`, transform: `rotate(${place.rot}deg)` }}>
            <button type="button" className={css.maskMid} aria-label={translate("Move the mask")} {...grip({ mask: index, kind: "move" })} />
            <button type="button" className={css.maskCorner} aria-label={translate("Size the mask")} {...grip({ mask: index, kind: "size" })} />
          </div>
        );
      })}
    </div>
  );
}

// Shown for the first selected clip of the live timeline that has masks
// and is neither a title nor a motion graphic.
export function MaskHandles({ player, stage }: { player?: Player; stage: RefObject<HTMLDivElement | null> }): ReactElement | null {
  const tl = useApp((s) => s.tl);
  const sel = useView((v) => v.sel);
  const clip = tl ? firstSelectedClip(tl, sel) : undefined;
  if (!player || !clip || !clip.masks?.length || clip.title || clip.motion) return null;
  return <Handles key={clip.id} clip={clip} player={player} stage={stage} />;
}
