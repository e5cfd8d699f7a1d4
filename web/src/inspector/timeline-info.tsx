// What the inspector shows with no clip selected: the timeline's facts, its
// sound tracks' gain, its checks and its markers.
import { useEffect, useState, type ReactElement } from "react";
import { checkLine } from "../edits/check-words";
import { GrowingList } from "../kit/growing-list";
import { get } from "../state/requests";
import { useApp } from "../state/store";
import { translate } from "../i18n/language";
import type { Timeline } from "../lib/records";
import { timeCode, timelineLength, timelineTimeCode } from "../lib/timeline";
import { players, setView } from "../view/view";
import { TrackGainDial } from "./gain-dials";
import { MeasureSection } from "./measures";
import css from "./inspector.module.css";

export interface Finding {
  at: number;
  check?: string;
  msg: string;
  clip?: string;
}

type Checks = { findings: Finding[] } | undefined;

// The live timeline's checks, asked again at each revision; an answer for a
// timeline no longer shown is dropped, and a failure hides the findings
// without a word.
function useChecks(id: string, rev: number): Checks {
  const [checks, setChecks] = useState<{ of: string; checks: Checks }>();
  useEffect(() => {
    if (!id) return undefined;
    let current = true;
    const of = `${id}@${rev}`;
    get<{ findings?: Finding[] }>(`timelines/${encodeURIComponent(id)}/checks`).then(
      (answer) => current && setChecks({ of, checks: { findings: Array.isArray(answer?.findings) ? answer.findings : [] } }),
      () => current && setChecks({ of, checks: undefined }),
    );
    return () => {
      current = false;
    };
  }, [id, rev]);
  return checks?.of.startsWith(`${id}@`) ? checks.checks : undefined;
}

function seekTo(frame: number): void {
  const player = players.record;
  player?.stop();
  player?.seek(frame);
}

function CheckList({ tl, checks }: { tl: Timeline; checks: Checks }): ReactElement | null {
  if (!checks) return null;
  if (checks.findings.length === 0) {
    return (
      <p className={css.sub}>
        {translate("No problems: gaps, flash frames, offline media, overlaps, cuts mid-line, sync, dissolves without handles, shot changes inside a clip.")}
      </p>
    );
  }
  return (
    <GrowingList className={css.list} items={checks.findings} row={(f, i) => (
        <li key={i}>
          <button type="button" className={css.item}
            onClick={() => {
              seekTo(f.at);
              if (f.clip && !f.clip.includes(":")) setView({ sel: [f.clip], edge: undefined });
            }}>
            <span>{timelineTimeCode(tl, f.at)}</span>
            <span>{checkLine(f)}</span>
          </button>
        </li>
      )} />
  );
}

export function TimelineInfo(): ReactElement | null {
  const tl = useApp((s) => s.tl);
  const rev = useApp((s) => s.rev);
  const timelines = useApp((s) => s.timelines);
  const checks = useChecks(tl?.id ?? "", rev);
  if (!tl) return null;
  const parent = tl.parent ? (timelines.find((t) => t.id === tl.parent!.id)?.name as string | undefined) ?? tl.parent.id : undefined;
  const sound = tl.tracks.filter((t) => t.kind === "audio");
  const pictureTracks = new Set(tl.tracks.filter((t) => t.kind === "video").map((t) => t.id));
  const facts: Array<[string, string]> = [
    [translate("Duration"), timeCode(timelineLength(tl), tl.fps)],
    [translate("Frame rate"), String(tl.fps)],
    [translate("Starts"), timelineTimeCode(tl, 0)],
    [translate("Clips"), String(tl.clips.filter((c) => pictureTracks.has(c.track)).length)],
    [translate("Markers"), String(tl.markers.length)],
  ];
  return (
    <div className={css.stack}>
      <div className={css.head}>
        <h2 className={css.name}>{tl.name}</h2>
        {parent !== undefined && <p className={css.cap}>{translate("A version of {name}", { name: parent })}</p>}
      </div>
      <dl className={css.rows}>
        {facts.map(([k, v]) => (
          <div key={k} style={{ display: "contents" }}>
            <dt>{k}</dt>
            <dd>{v}</dd>
          </div>
        ))}
      </dl>
      {sound.length > 0 && (
        <section className={css.sec} aria-label={translate("Sound tracks")}>
          <h3 className={css.h}>{translate("Sound tracks")}</h3>
          {sound.map((t) => (
            <TrackGainDial key={t.id} track={t.id} gain={t.gain} />
          ))}
        </section>
      )}
      <section className={css.sec} aria-label={translate("Checks")}>
        <h3 className={css.h}>{translate("Checks")}</h3>
        <CheckList tl={tl} checks={checks} />
      </section>
      <MeasureSection tl={tl} />
      {tl.markers.length > 0 && (
        <section className={css.sec} aria-label={translate("Markers")}>
          <h3 className={css.h}>{translate("Markers")}</h3>
          <GrowingList className={css.list} items={tl.markers} row={(m) => (
              <li key={m.id}>
                <button type="button" className={css.item} onClick={() => seekTo(m.at)}>
                  <span>{timelineTimeCode(tl, m.at)}</span>
                  <span>{m.note ? `${m.name} · ${m.note}` : m.name}</span>
                </button>
              </li>
            )} />
        </section>
      )}
    </div>
  );
}
