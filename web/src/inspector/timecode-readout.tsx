// The player's frame as a timecode, written straight into its element on
// every clock tick rather than re-rendering the panel.
import { useRef, type ReactElement } from "react";
import { useSignal } from "../lib/signal";
import { timeCode } from "../lib/timeline";
import type { Player } from "../player/player";
import css from "./viewer-panel.module.css";

export function TimecodeReadout({ player, start, rate }: { player?: Player; start: number; rate: number }): ReactElement {
  const element = useRef<HTMLSpanElement>(null);
  useSignal(
    player?.clock,
    (frame) => {
      if (element.current) element.current.textContent = timeCode(start + Math.floor(frame), rate);
    },
    [start, rate],
  );
  return <span ref={element} className={css.tc} />;
}
