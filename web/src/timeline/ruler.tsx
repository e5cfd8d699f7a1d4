// The time ruler: ticks with time codes, the marked range and the marker
// pins, which move by dragging and open a menu on a right-click.
import { Fragment, useState, type PointerEvent, type ReactElement, type RefObject } from "react";
import { deleteMarker, setMarkerForAgent } from "../edits/marker-edits";
import { translate } from "../i18n/language";
import { withTip } from "../kit/controls";
import { Menu, type MenuItem } from "../kit/menu";
import { classList } from "../kit/small";
import type { Marker, Timeline } from "../lib/records";
import { timelineTimeCode } from "../lib/timeline";
import { players, useView } from "../view/view";
import { dragMarker } from "./marker-drag";
import { drawnLength, rulerHeight } from "./layout";
import { tickFrames, tickStep } from "./ticks";
import type { RenderWindow } from "./window";
import css from "./timeline.module.css";

export interface RulerProps {
  tl: Timeline;
  ppf: number;
  fps: number;
  width: number;
  window: RenderWindow;
  scroll: RefObject<HTMLElement | null>;
  onScrub: (event: PointerEvent<HTMLElement>) => void;
}

export function markerTip(marker: Marker): string {
  const parts = [marker.name];
  if (marker.note) parts.push(marker.note);
  if (marker.agent) parts.push(translate("for the agent"));
  parts.push(translate("drag to move, right-click for more"));
  return parts.join(" · ");
}

export function markerMenu(marker: Marker): MenuItem[] {
  return [
    { label: translate("Go to it"), icon: "play", select: () => players.record?.seek(marker.at) },
    { label: translate("For the agent"), icon: "note", checked: Boolean(marker.agent), select: () => void setMarkerForAgent(marker.id, !marker.agent) },
    "sep",
    { label: translate("Delete marker"), icon: "trash", select: () => void deleteMarker(marker) },
  ];
}

export function Ruler({ tl, ppf, fps, width, window: shown, scroll, onScrub }: RulerProps): ReactElement {
  const [dragged, setDragged] = useState<{ id: string; at: number } | null>(null);
  const [menu, setMenu] = useState<{ marker: Marker; x: number; y: number } | null>(null);
  const length = drawnLength(tl);
  const ticks = tickFrames({ from: shown[0], to: shown[1], ppf, fps, length, canvasWidth: width });
  const recIn = useView((s) => s.recIn);
  const recOut = useView((s) => s.recOut);

  const pressMarker = (e: PointerEvent<HTMLElement>, marker: Marker) => {
    if (e.button !== 0 || !scroll.current) return;
    e.stopPropagation();
    e.preventDefault();
    dragMarker(e, marker, { tl, ppf, scroller: scroll.current, show: setDragged });
  };

  return (
    <div className={css.ruler} style={{ width, height: rulerHeight }} onPointerDown={onScrub}>
      {ticks.length > 0 && (
        // The ticks are a step apart: one grid track each, so a zoom restyles the row alone.
        <div className={css.ticks} style={{ left: ticks[0] * ppf, gridAutoColumns: `${tickStep(fps, ppf) * ppf}px` }}>
          {ticks.map((f) => (
            <span key={f} className={css.tick}>
              {timelineTimeCode(tl, f).slice(0, 8)}
            </span>
          ))}
        </div>
      )}
      {(recIn !== undefined || recOut !== undefined) && (
        <span className={css.range} style={{ left: (recIn ?? 0) * ppf, width: Math.max(0, ((recOut ?? length) - (recIn ?? 0)) * ppf) }} />
      )}
      {tl.markers.map((marker) => {
        const at = dragged?.id === marker.id ? dragged.at : marker.at;
        const pin = (
          <span
            key={marker.id}
            className={classList(css.marker, marker.by && marker.by !== "you" && css.othersMarker, marker.agent && css.agentMarker)}
            style={{ left: at * ppf }}
            data-marker={marker.id}
            onPointerDown={(e) => pressMarker(e, marker)}
            onContextMenu={(e) => {
              e.preventDefault();
              setMenu({ marker, x: e.clientX, y: e.clientY });
            }}
          >
            <span className={css.pin} />
            <span className={css.markerName}>{marker.name}</span>
          </span>
        );
        return <Fragment key={marker.id}>{withTip(pin, { tip: markerTip(marker), tipKey: timelineTimeCode(tl, marker.at) })}</Fragment>;
      })}
      {menu && <Menu items={markerMenu(menu.marker)} at={{ x: menu.x, y: menu.y }} open close={() => setMenu(null)} />}
    </div>
  );
}
