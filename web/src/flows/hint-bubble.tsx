// The first-use hint at the bottom centre: one line with its keys as key
// caps, gone after a while or on its close button; the toasts sit above it.
import { Fragment, useEffect, useLayoutEffect, useRef, useState, type ReactElement } from "react";
import { createPortal } from "react-dom";
import { translate } from "../i18n/language";
import { IconButton, KeyCap } from "../kit/controls";
import { useApp } from "../state/store";
import { hideHint, hintText, useHint, watchHints, type HintName } from "./hints";
import css from "./hint-bubble.module.css";

const shownFor = 12_000;
const leaving = 120;

// Every part in braces is a key cap, the rest plain text.
export function KeyText({ text }: { text: string }): ReactElement {
  const parts = text.split(/(\{[^}]+\})/);
  return (
    <>
      {parts.map((part, i) =>
        part.startsWith("{") && part.endsWith("}") ? <KeyCap key={i} text={part.slice(1, -1)} /> : <Fragment key={i}>{part}</Fragment>,
      )}
    </>
  );
}

export function HintBubble(): ReactElement {
  const { on, run } = useHint();
  const lite = useApp((s) => s.app?.mode === "lite");
  const [drawn, setDrawn] = useState<HintName | undefined>(undefined);
  const [going, setGoing] = useState(false);
  const bubble = useRef<HTMLDivElement>(null);

  useEffect(() => watchHints(), []);

  useEffect(() => {
    if (on) {
      setDrawn(on);
      setGoing(false);
      return;
    }
    setGoing(true);
    const gone = setTimeout(() => setDrawn(undefined), leaving);
    return () => clearTimeout(gone);
  }, [on]);

  useEffect(() => {
    if (!on) return;
    const timer = setTimeout(() => hideHint(on), shownFor);
    return () => clearTimeout(timer);
  }, [on, run]);

  useLayoutEffect(() => {
    const root = document.documentElement.style;
    const box = bubble.current;
    if (!drawn || !box) {
      root.removeProperty("--hint-lift");
      return;
    }
    const lift = () => root.setProperty("--hint-lift", `${box.offsetHeight + 8}px`);
    lift();
    const sizes = new ResizeObserver(lift);
    sizes.observe(box);
    return () => {
      sizes.disconnect();
      root.removeProperty("--hint-lift");
    };
  }, [drawn]);

  return createPortal(
    <div className={css.layer} role="status">
      {drawn && (
        <div ref={bubble} className={css.bubble} data-hint-shown={drawn} data-leaving={going ? "" : undefined}>
          <span className={css.text}>
            <KeyText text={hintText(drawn, lite)} />
          </span>
          <IconButton icon="x" label={translate("Close")} className={css.close} onClick={() => hideHint()} />
        </div>
      )}
    </div>,
    document.body,
  );
}
