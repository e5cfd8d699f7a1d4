// The Lite picture's time: the position written straight from the player's
// clock, then the length, both as minutes and seconds.
import { useRef, type ReactElement } from "react";
import { useSignal } from "../../lib/signal";
import type { Player } from "../../view/view";
import { minutesText } from "../timeline/lite-scale";
import css from "./picture-panel.module.css";

export const positionText = (frame: number, fps: number) => minutesText(frame / fps);
export const durationText = (frames: number, fps: number) => minutesText(Math.round(frames / fps));

export function PlayTime({ player, n, fps }: { player: Player | undefined; n: number; fps: number }): ReactElement {
  const at = useRef<HTMLSpanElement>(null);
  useSignal(player?.clock, (frame) => at.current && (at.current.textContent = positionText(frame, fps)), [fps]);
  return (
    <span className={css.tc}>
      <span ref={at}>{positionText(player?.clock.get() ?? 0, fps)}</span>
      <em>{` / ${durationText(n, fps)}`}</em>
    </span>
  );
}
