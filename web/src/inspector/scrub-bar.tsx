// The strip under the picture: the playhead on every tick, the marked range,
// and scrubbing while the pointer is down.
import { useRef, type PointerEvent, type ReactElement } from "react";
import { clamp } from "../kit/small";
import { useSignal } from "../lib/signal";
import type { Player } from "../player/player";
import css from "./viewer-panel.module.css";

interface ScrubProps {
  player?: Player;
  frames: number;
  markIn?: number;
  markOut?: number;
}

export function ScrubBar({ player, frames, markIn, markOut }: ScrubProps): ReactElement {
  const head = useRef<HTMLDivElement>(null);
  useSignal(
    player?.clock,
    (frame) => {
      if (head.current) head.current.style.left = `${frames > 0 ? (frame / frames) * 100 : 0}%`;
    },
    [frames],
  );
  const seekTo = (e: PointerEvent<HTMLDivElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    player?.seek(clamp((e.clientX - box.left) / (box.width || 1), 0, 1) * frames);
  };
  const banded = frames > 0 && (markIn !== undefined || markOut !== undefined);
  return (
    <div
      className={css.scrub}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.currentTarget.setPointerCapture?.(e.pointerId);
        player?.stop();
        seekTo(e);
      }}
      onPointerMove={(e) => {
        if (e.currentTarget.hasPointerCapture?.(e.pointerId)) seekTo(e);
      }}
    >
      {banded && (
        <div
          className={css.range}
          style={{ left: `${((markIn ?? 0) / frames) * 100}%`, right: `${100 - ((markOut ?? frames) / frames) * 100}%` }}
        />
      )}
      <div ref={head} className={css.head2} />
    </div>
  );
}
