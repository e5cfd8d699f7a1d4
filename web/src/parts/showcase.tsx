// The screen that holds a first project back until FFmpeg and Node are in:
// what the editor does, in slides, over how far the download is.
import { useEffect, useRef, useState, type ReactElement } from "react";
import { fetchRuntime, readRuntime } from "../loading/load";
import { useApp, type Json } from "../state/store";
import { translate } from "../i18n/language";
import { Button, Fault } from "../kit/controls";
import { notify, notifyFailure } from "../kit/notices";
import { motionDuration, reducedMotion } from "../kit/small";
import { RichText, plainText } from "../lib/rich";
import { shownTheme } from "../lib/theme";
import { ThemeArt } from "../sheets/theme-art";
import { faultText, sizeText } from "./part-words";
import { Bar } from "./bar";
import { useEased } from "./eased";
import { coreParts, detailsText, nextRate, partNames, rateText, showcaseFigures, showcasePercent, timeLeftText, type RateSample } from "./part-figures";
import { StatusRing } from "./status-ring";
import css from "./showcase.module.css";

export const slideMs = 5200;
export const handOverMs = 1400;
export const fadeMs = 500;

function DeliverArt(): ReactElement {
  return (
    <div className={css.deliver} aria-hidden>
      {[0, 1, 2].map((at) => (
        <span key={at} />
      ))}
    </div>
  );
}

function slides(): Array<{ title: string; line: string; art: ReactElement }> {
  return [
    { title: translate("Edits for <b>film, TV and clients</b>"), line: translate("Timelines, color, sound and interchange, on the keys you know."), art: <ThemeArt theme={shownTheme()} lite={false} /> },
    { title: translate("Quick videos <b>for social</b>"), line: translate("Drop your clips, say what you want, post it."), art: <ThemeArt theme={shownTheme()} lite /> },
    { title: translate("Deliver <b>anywhere</b>"), line: translate("Render every format, or hand the cut to Resolve, Avid and Pro Tools."), art: <DeliverArt /> },
  ];
}

function Slides(): ReactElement {
  const list = slides();
  const [at, setAt] = useState(0);
  useEffect(() => {
    if (reducedMotion()) return undefined;
    const timer = setTimeout(() => setAt((at + 1) % list.length), slideMs);
    return () => clearTimeout(timer);
  }, [at, list.length]);
  const slide = list[at];
  return (
    <div className={css.slides}>
      <div className={css.pictures}>
        {list.map((s, i) => (
          <div key={i} className={css.picture} data-shown={i === at || undefined}>{s.art}</div>
        ))}
      </div>
      <div key={at} className={css.words}>
        <h2 className={css.title}><RichText pattern={slide.title} /></h2>
        <p className={css.lead}>{slide.line}</p>
      </div>
      <ol className={css.pips} aria-label={translate("Showcase")}>
        {list.map((s, i) => (
          <li key={i}>
            <button type="button" aria-label={plainText(s.title)} aria-current={i === at || undefined} onClick={() => setAt(i)} />
          </li>
        ))}
      </ol>
    </div>
  );
}

// The rate of growth of what is in, smoothed over intervals of 0.4 s or more.
function useRate(have: number): number {
  const sample = useRef<RateSample | undefined>(undefined);
  const [rate, setRate] = useState(0);
  useEffect(() => {
    sample.current = nextRate(sample.current, Date.now(), have);
    setRate(sample.current.rate);
  }, [have]);
  return rate;
}

function copyDetails(failed: Json[], os: string): void {
  void navigator.clipboard
    ?.writeText(detailsText(failed, os))
    .then(() => notify(translate("Copied")))
    .catch(() => undefined);
}

export function Showcase({ done, back }: { done: () => void; back: () => void }): ReactElement {
  const app = useApp((s) => s.app);
  const parts = useApp((s) => s.runtime);
  const runtimeFault = useApp((s) => s.runtimeFault);
  const figures = showcaseFigures(parts);
  const shown = useEased(figures.have, 600);
  const rate = useRate(figures.have);
  const [leaving, setLeaving] = useState(false);
  const handed = useRef(false);
  const firstList = useRef(true);
  const core = coreParts(parts);
  const finish = useRef(done);
  finish.current = done;

  // Nothing to wait for: hand back at once.
  useEffect(() => {
    if (handed.current) return;
    const none = app?.managed === false || (app?.managed === true && parts.length > 0 && core.length === 0);
    const readyAtFirst = parts.length > 0 && firstList.current && figures.allReady;
    if (parts.length > 0) firstList.current = false;
    if (none || readyAtFirst) {
      handed.current = true;
      finish.current();
    }
  }, [app?.managed, parts.length, core.length, figures.allReady]);

  useEffect(() => {
    if (!figures.allReady || handed.current) return undefined;
    handed.current = true;
    let fade: ReturnType<typeof setTimeout> | undefined;
    const look = setTimeout(() => {
      setLeaving(true);
      fade = setTimeout(() => finish.current(), motionDuration(fadeMs));
    }, handOverMs);
    return () => {
      clearTimeout(look);
      if (fade) clearTimeout(fade);
    };
  }, [figures.allReady]);

  const fault = parts.length === 0 ? runtimeFault : undefined;
  const { problem, allReady, settingUp, reconnecting, total } = figures;
  const pct = showcasePercent(figures, shown);
  const state = allReady
    ? translate("Ready")
    : fault
      ? translate("Couldn’t start the download")
      : problem
        ? translate("Download paused")
        : settingUp
          ? translate("Setting up the editor")
          : translate("Preparing the editor");
  const moving = !allReady && !problem && !fault;
  const left = rate > 0 ? Math.max(0, total - figures.have) / rate : undefined;
  const os = typeof app?.os === "string" ? app.os : "";
  const failed = core.filter((p) => p.state === "failed");
  const retryCore = () => fetchRuntime(partNames(core)).catch((error) => notifyFailure(error, translate("That did not work")));

  return (
    <div className={css.showcase} data-leaving={leaving || undefined}>
      <div className={css.top}>
        <Button size="sm" variant="quiet" icon="chevron-left" onClick={back}>{translate("Back")}</Button>
      </div>
      <Slides />
      <div className={css.foot}>
        <div className={css.state}>
          {allReady && <StatusRing state="done" />}
          <span>{state}</span>
          {!fault && <span className={css.pct}>{`${pct}%`}</span>}
        </div>
        <Bar
          filled={pct}
          role="progressbar"
          aria-label={translate("Preparing the editor")}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={pct}
          data-moving={moving || undefined}
        />
        {fault ? (
          <div className={css.row}>
            <Fault text={fault} />
            <Button size="sm" onClick={() => void readRuntime()}>{translate("Try again")}</Button>
          </div>
        ) : problem ? (
          <div className={css.row}>
            <Fault text={faultText(problem)} />
            <Button size="sm" variant="quiet" onClick={() => copyDetails(failed, os)}>{translate("Copy details")}</Button>
            {problem.state === "failed" ? (
              <Button size="sm" onClick={() => void retryCore()}>{translate("Try again")}</Button>
            ) : (
              <span className={css.note}>{translate("trying again")}</span>
            )}
          </div>
        ) : (
          <div className={css.row}>
            <span className={css.note}>
              {allReady || settingUp
                ? sizeText(total)
                : translate("{done} of {size}", { done: sizeText(shown), size: sizeText(total) }) +
                  (rate > 0 && !reconnecting ? ` · ${rateText(rate)}` : "")}
            </span>
            <span className={css.note}>
              {allReady
                ? translate("Everything is in")
                : settingUp
                  ? translate("Setting up, a few seconds")
                  : reconnecting
                    ? translate("Reconnecting…")
                    : timeLeftText(left)}
            </span>
          </div>
        )}
      </div>
    </div>
  );
}
