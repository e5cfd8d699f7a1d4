// The Lite timeline's ruler: minutes and seconds, a press that seeks with
// snapping, and the markers' pins (dragged to move, right-click for more).
import { useState, type PointerEvent, type ReactElement, type RefObject } from "react";
import { translate } from "../../i18n/language";
import { Menu } from "../../kit/menu";
import type { Marker, Timeline } from "../../lib/records";
import { deleteMarker } from "../../edits/marker-edits";
import { players } from "../../view/view";
import { dragMarker } from "../../timeline/marker-drag";
import { frameX, liteTicks, minutesText, rulerHeight } from "./lite-scale";
import css from "./lite-timeline.module.css";

interface LiteRulerProps {
  tl: Timeline;
  ppf: number;
  fps: number;
  span: number;
  width: number;
  scroll: RefObject<HTMLDivElement | null>;
  onScrub: (e: PointerEvent<HTMLElement>) => void;
}

function markerTitle(marker: Marker): string {
  const named = marker.note ? `${marker.name} · ${marker.note}` : marker.name;
  return `${named} · ${translate("drag to move, right-click for more")}`;
}

export function LiteRuler({ tl, ppf, fps, span, width, scroll, onScrub }: LiteRulerProps): ReactElement {
  const [dragged, setDragged] = useState<{ id: string; at: number } | null>(null);
  const [menu, setMenu] = useState<{ marker: Marker; x: number; y: number } | null>(null);

  // A marker's own frame is no snap point while it moves.
  const pressMarker = (e: PointerEvent<HTMLElement>, marker: Marker) => {
    e.stopPropagation();
    if (e.button !== 0 || !scroll.current) return;
    dragMarker(e, marker, { tl, ppf, scroller: scroll.current, show: setDragged, snap: { from: marker.at } });
  };

  return (
    <div className={css.ruler} data-ruler style={{ width, height: rulerHeight }} onPointerDown={onScrub}>
      {liteTicks(fps, ppf, span).map((s) => (
        <span key={s} className={css.tick} style={{ left: frameX(s * fps, ppf) }}>
          {minutesText(s)}
        </span>
      ))}
      {tl.markers.map((marker) => (
        <button
          key={marker.id}
          type="button"
          className={css.marker}
          data-marker={marker.id}
          data-agent={marker.agent || undefined}
          style={{ left: frameX(dragged?.id === marker.id ? dragged.at : marker.at, ppf) }}
          title={markerTitle(marker)}
          aria-label={marker.name}
          onPointerDown={(e) => pressMarker(e, marker)}
          onContextMenu={(e) => {
            e.preventDefault();
            setMenu({ marker, x: e.clientX, y: e.clientY });
          }}
        />
      ))}
      {menu && (
        <Menu
          items={[
            { label: translate("Go to it"), icon: "play", select: () => { players.record?.stop(); players.record?.seek(menu.marker.at); } },
            { label: translate("Delete marker"), icon: "trash", select: () => void deleteMarker(menu.marker) },
          ]}
          at={{ x: menu.x, y: menu.y }}
          open
          close={() => setMenu(null)}
        />
      )}
    </div>
  );
}
