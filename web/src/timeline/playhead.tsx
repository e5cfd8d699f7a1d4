// The playhead: moved by a transform on every tick of the record player's
// clock, outside the render cycle; it keeps itself in view while playing.
import { useRef, type ReactElement, type RefObject } from "react";
import { useSignal } from "../lib/signal";
import { players, useView } from "../view/view";
import { followMargin } from "./layout";
import css from "./timeline.module.css";

export function Playhead({ ppf, scroll }: { ppf: number; scroll: RefObject<HTMLElement | null> }): ReactElement | null {
  useView((s) => s.pv);
  const player = players.record;
  const line = useRef<HTMLDivElement>(null);
  useSignal(
    player?.clock,
    (frame) => {
      const x = frame * ppf;
      if (line.current) line.current.style.transform = `translateX(${x}px)`;
      const box = scroll.current;
      if (!box || !player?.playing) return;
      if (x > box.scrollLeft + box.clientWidth - followMargin || x < box.scrollLeft) box.scrollLeft = x - followMargin;
    },
    [ppf, player],
  );
  if (!player) return null;
  return (
    <div ref={line} className={css.playhead} aria-hidden>
      <span className={css.playheadHead} />
    </div>
  );
}
