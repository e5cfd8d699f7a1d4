// A thin bar at the ruler's foot for each stretch the render cache keeps or
// makes, coloured by its state.
import { useSyncExternalStore, type ReactElement } from "react";
import { translate } from "../i18n/language";
import type { Timeline } from "../lib/records";
import { cacheSegments, onCacheChange, type CacheSegment } from "../player/render-cache";
import { rulerHeight } from "./layout";
import css from "./timeline.module.css";

const stateClass = { ready: css.cacheReady, making: css.cacheMaking, needed: css.cacheNeeded, failed: css.cacheFailed };

const tipOf = (s: CacheSegment) => (s.state === "failed" ? `${translate("The render failed")}: ${s.error ?? ""}` : s.why);

export function CacheBars({ tl, ppf }: { tl: Timeline; ppf: number }): ReactElement {
  const segs = useSyncExternalStore(onCacheChange, () => cacheSegments(tl));
  return (
    <>
      {segs.map((s) =>
        s.state === "live" ? null : (
          <div
            key={`${s.from}-${s.hash}`}
            className={`${css.cacheBar} ${stateClass[s.state]}`}
            data-cache={s.state}
            title={tipOf(s)}
            style={{ left: s.from * ppf, width: (s.to - s.from) * ppf, top: rulerHeight - 3 }}
          />
        ),
      )}
    </>
  );
}
