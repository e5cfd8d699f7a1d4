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
import { maskGrips, movesWithClock, onFrame, onPicture, pictureTransform, picturePlace } from "./mask-place";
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
// The handles show only while the clip is what the record clock shows.
const underClock = (clip: Clip, clock: number) => Math.round(clock) >= clip.at && Math.round(clock) < clip.at + clip.len;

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
  const follows = movesWithClock(clip);
  const [ticked, setTicked] = useState(0);
  const [inside, setInside] = useState(() => underClock(clip, player.clock.get()));
  useSignal(player.clock, (clock) => {
    setInside(underClock(clip, clock));
    if (follows) setTicked(clipFrame(clip, clock));
  }, [clip.at, clip.len, follows]);
  const f = follows ? ticked : clipFrame(clip, player.clock.get());
  const fps = useApp((s) => s.shown?.fps || 30);
  const source = useApp((s) => (clip.src ? s.sources[clip.src] : undefined));
  const aspect = source?.w && source?.h ? source.w / source.h : rect.w / Math.max(1, rect.h);
  // Kept in a ref as well, so a release right after a move reads that move.
  const [drag, showDrag] = useState<Drag>();
  const live = useRef<Drag>(undefined);
  const setDrag = (next: Drag | undefined) => {
    live.current = next;
    showDrag(next);
  };
  const masks = drag?.result?.masks ?? clip.masks ?? [];
  const anim = drag?.result ? { ...clip.anim, ...drag.result.anim } : clip.anim;
  const place = picturePlace({ ...clip, anim }, f, fps, aspect, rect.w, rect.h);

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
    // The layer's pixels as drawn, then through the clip's transform back to its picture.
    const pixel: [number, number] = [((e.clientX - box.left) / (box.width || 1)) * rect.w, ((e.clientY - box.top) / (box.height || 1)) * rect.h];
    const [x, y] = onPicture(place, pixel).map((v) => Math.min(1, Math.max(0, v)));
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
  const px = ([x, y]: [number, number]) => ({ left: x, top: y });

  if (!inside && !drag) return <></>;
  return (
    <div ref={layer} className={css.masks} style={{ left: rect.x, top: rect.y, width: rect.w, height: rect.h }}>
      {/* The outlines are drawn on the clip's picture, laid where the clip lies. */}
      <div style={{ position: "absolute", left: 0, top: 0, width: place.fit[0], height: place.fit[1], transformOrigin: "0 0", transform: pictureTransform(place) }}>
        {masks.map((mask, index) => {
          if (mask.shape === "poly") return null;
          const at = maskAt(mask, index, anim, f);
          const box = maskBox(mask, at);
          return (
            <div key={index} className={classList(css.maskBox, mask.shape === "ellipse" && css.maskRound)}
              style={{ left: `${box.left * 100}%`, top: `${box.top * 100}%`, width: `${box.w * 100}%`, height: `${box.h * 100}%`, transform: `rotate(${at.rot}deg)` }} />
          );
        })}
      </div>
      {masks.map((mask, index) => {
        if (mask.shape === "poly")
          return (mask.points ?? []).map((p, point) => (
            <button key={`${index}.${point}`} type="button" className={css.maskPoint} style={px(onFrame(place, p))}
              aria-label={translate("Point {n}", { n: point + 1 })} {...grip({ mask: index, kind: "point", point })} />
          ));
        const { mid, corner } = maskGrips(mask, maskAt(mask, index, anim, f), place);
        return [
          <button key={`${index}.mid`} type="button" className={css.maskMid} style={px(mid)} aria-label={translate("Move the mask")} {...grip({ mask: index, kind: "move" })} />,
          <button key={`${index}.corner`} type="button" className={css.maskCorner} style={px(corner)} aria-label={translate("Size the mask")} {...grip({ mask: index, kind: "size" })} />,
        ];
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
