// The foot of the onboarding screen: how far the parts of this mode are,
// and the first fault with a way to try again.
import { useLayoutEffect, useRef, type ReactElement, type RefObject } from "react";
import { fetchRuntime } from "../loading/load";
import { useApp } from "../state/store";
import { translate } from "../i18n/language";
import { notifyFailure } from "../kit/notices";
import { faultText, sizeText } from "./part-words";
import { Bar } from "./bar";
import { useEased } from "./eased";
import { bytes, partNames, stripParts } from "./part-figures";
import css from "./ready-strip.module.css";

const footNote = "--foot-note";

// Other content keeps clear of the strip through this root variable.
function useFootNote(strip: RefObject<HTMLElement | null>, shown: boolean): void {
  useLayoutEffect(() => {
    const root = document.documentElement;
    const here = strip.current;
    if (!shown || !here) return undefined;
    const place = () => root.style.setProperty(footNote, `${here.offsetHeight + 8}px`);
    place();
    const watch = typeof ResizeObserver === "undefined" ? undefined : new ResizeObserver(place);
    watch?.observe(here);
    return () => {
      watch?.disconnect();
      root.style.removeProperty(footNote);
    };
  }, [strip, shown]);
}

export function ReadyStrip(): ReactElement | null {
  const mode = useApp((s) => (typeof s.app?.mode === "string" ? s.app.mode : "lite"));
  const all = useApp((s) => s.runtime);
  const parts = stripParts(all, mode);
  const strip = useRef<HTMLDivElement>(null);
  const done = useEased(parts.reduce((sum, p) => sum + bytes(p.done), 0));
  const total = parts.reduce((sum, p) => sum + bytes(p.size), 0);
  useFootNote(strip, parts.length > 0);
  if (parts.length === 0) return null;

  const failed = parts.filter((p) => p.state === "failed");
  let line: ReactElement;
  if (failed.length > 0) {
    const retry = () => fetchRuntime(partNames(failed)).catch((error) => notifyFailure(error, translate("Try again")));
    line = (
      <p className={css.line}>
        {faultText(failed[0])}{" "}
        <button type="button" className={css.link} onClick={() => void retry()}>{translate("Try again")}</button>
      </p>
    );
  } else if (parts.every((p) => p.state === "unpacking")) {
    line = <p className={css.line}>{translate("Setting up the editor")}</p>;
  } else if (parts.some((p) => p.retrying)) {
    line = <p className={css.line}>{translate("Reconnecting…")}</p>;
  } else {
    const figures = translate("{done} of {size}", { done: sizeText(done), size: sizeText(total) });
    line = <p className={css.line}>{`${translate("Preparing the editor")} · ${figures}`}</p>;
  }
  return (
    <div ref={strip} className={css.strip} role="status">
      {line}
      <Bar filled={(100 * done) / Math.max(1, total)} aria-hidden />
    </div>
  );
}
