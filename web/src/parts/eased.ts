// A number that glides to each new target on animation frames instead of
// jumping; with reduced motion it jumps.
import { useEffect, useRef, useState } from "react";
import { reducedMotion } from "../kit/small";

export const easeOut = (t: number) => 1 - (1 - t) ** 3;

export function useEased(target: number, duration = 450): number {
  const [shown, setShown] = useState(target);
  const from = useRef(target);
  const now = useRef(target);
  now.current = shown;
  useEffect(() => {
    if (reducedMotion() || duration <= 0 || typeof requestAnimationFrame !== "function") {
      setShown(target);
      return undefined;
    }
    from.current = now.current;
    let start: number | undefined;
    let frame = requestAnimationFrame(function step(time) {
      start ??= time;
      const t = Math.min(1, (time - start) / duration);
      setShown(from.current + (target - from.current) * easeOut(t));
      if (t < 1) frame = requestAnimationFrame(step);
    });
    return () => cancelAnimationFrame(frame);
  }, [target, duration]);
  return shown;
}
