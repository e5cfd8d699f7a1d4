// A change of mode is shown behind a screen: it fades in, the page behind
// changes, and it fades out again.
import { useEffect, useRef, useState, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { players, useView, type Player } from "../view/view";
import css from "./mode-shift.module.css";

export const shiftTiming = { swap: 180, end: 830 } as const;

const reducedMotion = () => typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;

// `mode` is the app's mode, empty before the app state has loaded;
// `immediate` switches without the screen (the onboarding's choice).
export function useModeShift(mode: string, immediate: boolean): { shown: string; to: string | null } {
  const [shown, setShown] = useState(mode);
  const [to, setTo] = useState<string | null>(null);
  const seen = useRef(mode);
  const now = useRef(immediate);
  now.current = immediate;
  const timers = useRef<number[]>([]);
  const clear = () => {
    for (const timer of timers.current) window.clearTimeout(timer);
    timers.current = [];
  };

  // The other mode's page has a player of its own: it takes over the
  // playhead of the one it replaces.
  const carried = useRef<{ from: Player; frame: number }>(undefined);
  const registered = useView((v) => v.pv);
  useEffect(() => {
    const next = players.record;
    const from = carried.current;
    if (!next || !from || next === from.from) return;
    carried.current = undefined;
    // The new player reads its timeline on the frame it is registered.
    requestAnimationFrame(() => next.seek(from.frame));
  }, [registered]);

  useEffect(() => {
    if (mode === "" || mode === seen.current) return;
    const first = seen.current === "";
    seen.current = mode;
    clear();
    const playing = players.record;
    if (!first && playing && !carried.current) {
      playing.stop();
      carried.current = { from: playing, frame: Math.round(playing.clock.get()) };
    }
    // A switch that ends where it began, its player still on screen, hands
    // the playhead to no one; a page without a player yet keeps it waiting.
    const letGo = window.setTimeout(() => {
      if (players.record && players.record === carried.current?.from) carried.current = undefined;
    }, shiftTiming.end);
    if (first || now.current || reducedMotion()) {
      timers.current = [letGo];
      setShown(mode);
      setTo(null);
      return;
    }
    setTo(mode);
    timers.current = [
      letGo,
      window.setTimeout(() => setShown(mode), shiftTiming.swap),
      window.setTimeout(() => setTo(null), shiftTiming.end),
    ];
  }, [mode]);
  useEffect(() => clear, []);
  return { shown, to };
}

export function ModeShift({ to }: { to: string | null }): ReactElement {
  // The words stay while the screen fades out; the bar starts again each
  // time the screen comes in.
  const [last, setLast] = useState("pro");
  const [before, setBefore] = useState<string | null>(null);
  const [shows, setShows] = useState(0);
  if (to !== before) {
    setBefore(to);
    if (to !== null) setLast(to);
    if (before === null) setShows(shows + 1);
  }
  return (
    <div className={`${css.shift} ${to !== null ? css.on : ""}`} role="status" aria-hidden={to === null || undefined} data-mode-shift>
      <div className={css.column}>
        <span className={`${css.mark} wordmark-2`}>
          <b>tulvo</b>labs
        </span>
        <span className={css.words}>{last === "lite" ? translate("Switching to Lite") : translate("Switching to Pro")}</span>
        <div className={css.track}>
          <div key={shows} className={css.bar} />
        </div>
      </div>
    </div>
  );
}
