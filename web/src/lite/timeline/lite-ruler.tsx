// The Lite timeline's ruler: minutes and seconds, a press that seeks with
// snapping, and the markers' pins (dragged to move, right-click for more).
import { useState, type PointerEvent, type ReactElement, type RefObject } from "react";
import { translate } from "../../i18n/language";
import { Menu } from "../../kit/menu";
import type { Marker, Timeline } from "../../lib/records";
import { deleteMarker, moveMarker } from "../../edits/marker-edits";
import { players, viewNow } from "../../view/view";
import { startDrag } from "../../timeline/drag";
import { snapPoints, snapTo } from "../../timeline/snap";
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

const playheadFrame = () => (players.record ? Math.round(players.record.clock.get()) : undefined);

function markerTitle(marker: Marker): string {
  const named = marker.note ? `${marker.name} · ${marker.note}` : marker.name;
  return `${named} · ${translate("drag to move, right-click for more")}`;
}

export function LiteRuler({ tl, ppf, fps, span, width, scroll, onScrub }: LiteRulerProps): ReactElement {
  const [dragged, setDragged] = useState<{ id: string; at: number } | null>(null);
  const [menu, setMenu] = useState<{ marker: Marker; x: number; y: number } | null>(null);

  const pressMarker = (e: PointerEvent<HTMLElement>, marker: Marker) => {
    e.stopPropagation();
    if (e.button !== 0 || !scroll.current) return;
    players.record?.stop();
    players.record?.seek(marker.at);
    const view = viewNow();
    const points = snapPoints(tl, [], [playheadFrame(), view.recIn, view.recOut]);
    let at = marker.at;
    startDrag(scroll.current, {
      move: ({ clientX, scrolled }) => {
        const r = Math.round((clientX - e.clientX + scrolled) / ppf);
        const next = Math.max(0, snapTo(marker.at + r, points, ppf, view.snap, { from: marker.at }));
        if (Math.abs(clientX - e.clientX) < 3 && next === at) return;
        at = next;
        setDragged({ id: marker.id, at });
      },
      end: () => {
        setDragged(null);
        if (at !== marker.at) moveMarker(marker, at);
      },
    });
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
