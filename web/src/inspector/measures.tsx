// Measures a panel embeds: the mix's loudness and the cut's still and black
// stretches, and a source's highlights, each asked of the backend's ops.
import { useState, type ReactElement } from "react";
import { leftProject, post } from "../state/requests";
import { openSource } from "../edits/source-edits";
import { readNow } from "../state/store";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { errorSentence } from "../kit/failure";
import type { Timeline } from "../lib/records";
import { sourceToTimelineFrames, timeCode, timelineTimeCode } from "../lib/timeline";
import { players } from "../view/view";
import css from "./measures.module.css";

interface OpAnswer {
  status?: string;
  error?: string;
  result?: unknown;
}

// A refused request fails with the backend's sentence; an answer that is not
// "ok" with its error.
export async function measureOp<T>(name: string, args: Record<string, unknown>): Promise<T> {
  const answer = await post<OpAnswer>(`ops/${encodeURIComponent(name)}`, args);
  if (answer?.status !== "ok") throw new Error(answer?.error || translate("That could not be measured"));
  return answer.result as T;
}

type Stretch = [number, number];

interface Mix {
  lufs: unknown;
  true_peak: unknown;
  lra: unknown;
  tracks?: Array<{ track: string; lufs: unknown }>;
}

interface Watch {
  still: Stretch[];
  black: Stretch[];
}

// A failure becomes the message line; one for a project left says nothing.
function useMeasure<T>(run: () => Promise<T>): [T | undefined, boolean, string, () => void] {
  const [result, setResult] = useState<T>();
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState("");
  const go = () => {
    setMessage("");
    setBusy(true);
    run()
      .then(setResult, (error: unknown) => {
        if (!leftProject(error)) setMessage(errorSentence(error, translate("That could not be measured")));
      })
      .finally(() => setBusy(false));
  };
  return [result, busy, message, go];
}

const Row = ({ label, value }: { label: string; value: string }) => (
  <div className={css.row}>
    <span>{label}</span>
    <span className={css.value}>{value}</span>
  </div>
);

export function FindList({ tl, title, list }: { tl: Timeline; title: string; list: Stretch[] }): ReactElement | null {
  if (list.length === 0) return null;
  return (
    <div className={css.find}>
      <h4>{title}</h4>
      {list.map(([from, to]) => (
        <button
          key={`${from}-${to}`}
          type="button"
          className={css.stretch}
          onClick={() => {
            players.record?.stop();
            players.record?.seek(from);
          }}
        >
          <span>{timelineTimeCode(tl, from)}</span>
          <span className={css.value}>{timeCode(to - from, tl.fps)}</span>
        </button>
      ))}
    </div>
  );
}

export function MeasureSection({ tl }: { tl: Timeline }): ReactElement {
  const [mix, mixing, mixMessage, measureMix] = useMeasure(() => measureOp<Mix>("analyse.mix", { timeline: tl.id }));
  const [watch, watching, watchMessage, watchCut] = useMeasure(() => measureOp<Watch>("analyse.watch", { timeline: tl.id }));
  const busy = mixing || watching;
  const trackName = (id: string) => tl.tracks.find((t) => t.id === id)?.name || id;
  const message = mixMessage || watchMessage;
  return (
    <section className={css.section} aria-label={translate("Measure")}>
      <h3>{translate("Measure")}</h3>
      <div className={css.acts}>
        <Button size="sm" disabled={busy} onClick={measureMix}>
          {mixing ? translate("Measuring…") : translate("Measure mix")}
        </Button>
        <Button size="sm" disabled={busy} onClick={watchCut}>
          {watching ? translate("Watching…") : translate("Watch cut")}
        </Button>
      </div>
      {message && <p role="alert">{message}</p>}
      {mix && (
        <div>
          <Row label={translate("Loudness")} value={`${String(mix.lufs)} LUFS`} />
          <Row label={translate("True peak")} value={`${String(mix.true_peak)} dB`} />
          <Row label={translate("Range")} value={`${String(mix.lra)} LU`} />
          {(mix.tracks ?? []).map((t) => (
            <Row key={t.track} label={trackName(t.track)} value={`${String(t.lufs)} LUFS`} />
          ))}
        </div>
      )}
      {watch && (
        <>
          {watch.still.length === 0 && watch.black.length === 0 && <p>{translate("No still or black stretches.")}</p>}
          <FindList tl={tl} title={translate("Still")} list={watch.still} />
          <FindList tl={tl} title={translate("Black")} list={watch.black} />
        </>
      )}
    </section>
  );
}

interface Highlight {
  at: number;
  how: string;
}

// The highlights stay with the source they were found for, hidden while
// another source is shown.
export function HighlightsFinder({ src, fps }: { src: string; fps: number }): ReactElement {
  const [found, reading, message, find] = useMeasure(async () => ({
    src,
    list: (await measureOp<{ highlights?: Highlight[] }>("analyse.motion", { src })).highlights ?? [],
  }));
  const open = (at: number) => {
    const { tl, sources } = readNow();
    openSource(src, tl ? sourceToTimelineFrames(sources[src], at, tl.fps) : at);
  };
  return (
    <div className={css.section}>
      <Button size="sm" disabled={reading} onClick={find}>
        {reading ? translate("Reading the footage…") : translate("Find highlights")}
      </Button>
      {message && <p role="alert">{message}</p>}
      {found?.src === src &&
        found.list.map((h) => (
          <button key={h.at} type="button" className={css.stretch} onClick={() => open(h.at)}>
            <span>{timeCode(h.at, fps)}</span>
            <span>{h.how}</span>
          </button>
        ))}
    </div>
  );
}
