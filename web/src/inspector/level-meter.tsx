// The timeline viewer's two level bars, following the sound's peaks on every
// animation frame while the player plays; empty while it does not.
import { useEffect, useRef, type ReactElement } from "react";
import { audioLevels } from "../player/sound";
import css from "./viewer-panel.module.css";

export const meterShare = (db: number) => Math.min(1, Math.max(0, (db + 60) / 60));

export function LevelMeter({ playing }: { playing: boolean }): ReactElement {
  const bars = useRef<Array<HTMLDivElement | null>>([]);
  useEffect(() => {
    const draw = (levels: [number, number]) =>
      levels.forEach((db, i) => {
        const bar = bars.current[i];
        if (bar) bar.style.height = `${meterShare(db) * 100}%`;
      });
    if (!playing) {
      draw([-90, -90]);
      return undefined;
    }
    let id = 0;
    const tick = () => {
      draw(audioLevels());
      id = requestAnimationFrame(tick);
    };
    tick();
    return () => cancelAnimationFrame(id);
  }, [playing]);
  return (
    <div className={css.meter} aria-hidden="true" data-meter="">
      {[0, 1].map((i) => (
        <div key={i} className={css.meterWell}>
          <div ref={(el) => void (bars.current[i] = el)} className={css.meterBar} style={{ height: "0%" }} />
        </div>
      ))}
    </div>
  );
}
