// The small ring every set-up place uses: a fraction, a spinner, a tick or
// an exclamation mark.
import type { ReactElement } from "react";
import type { RingState } from "../agents/agent-labels";
import css from "./status-ring.module.css";

const circumference = 2 * Math.PI * 9;

export function StatusRing({ state, fraction = 0 }: { state: RingState; fraction?: number }): ReactElement {
  const filled = Math.min(1, Math.max(0, fraction));
  return (
    <svg className={css.ring} viewBox="0 0 24 24" width={24} height={24} data-state={state} aria-hidden>
      <circle className={css.track} cx={12} cy={12} r={9} />
      {state === "progress" && (
        <circle
          className={css.fill}
          cx={12}
          cy={12}
          r={9}
          strokeDasharray={circumference}
          strokeDashoffset={circumference * (1 - filled)}
        />
      )}
      {state === "busy" && (
        <circle className={css.orbit} cx={12} cy={12} r={9} strokeDasharray={`${circumference * 0.22} ${circumference}`} />
      )}
      {state === "done" && (
        <>
          <circle className={css.done} cx={12} cy={12} r={9} />
          <path className={css.tick} d="M7.5 12.4l3 3 6-6.4" pathLength={1} />
        </>
      )}
      {state === "failed" && <path className={css.bang} d="M12 7.5v5.5M12 16.2v.3" />}
    </svg>
  );
}
