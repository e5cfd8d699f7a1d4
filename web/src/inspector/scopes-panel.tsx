// The Scopes panel: the backend's waveform, parade, vectorscope and histogram
// of the frame under the record playhead, with each channel's levels and the
// picture's cast. It asks again once the playhead has rested for 180 ms.
import { useEffect, useRef, useState, type ReactElement } from "react";
import { get } from "../state/requests";
import { useApp } from "../state/store";
import { formats, translate } from "../i18n/language";
import { useSignal } from "../lib/signal";
import { players, useView } from "../view/view";
import css from "./scopes-panel.module.css";

interface Levels {
  lo: number;
  mean: number;
  hi: number;
  crushed: number;
  clipped: number;
}

export interface ScopesAnswer {
  pictures?: Partial<Record<(typeof pictureKeys)[number], string>>;
  luma: Levels;
  r: Levels;
  g: Levels;
  b: Levels;
  cast: [number, number];
  saturation: number;
}

const pictureKeys = ["waveform", "parade", "vectorscope", "histogram"] as const;
export const restMs = 180;

const fixed3 = (v: number) => formats.fixed(v, 3);
const percent = (v: number) => formats.number(v, { style: "percent", minimumFractionDigits: 1, maximumFractionDigits: 1 });

function LevelsTable({ answer }: { answer: ScopesAnswer }): ReactElement {
  const rows: [string, Levels][] = [
    [translate("Luma"), answer.luma], [translate("Red"), answer.r], [translate("Green"), answer.g], [translate("Blue"), answer.b],
  ];
  return (
    <table className={css.nums}>
      <thead>
        <tr>
          <th />
          <th scope="col">{translate("Low")}</th>
          <th scope="col">{translate("Mean")}</th>
          <th scope="col">{translate("High")}</th>
          <th scope="col">{translate("Crushed")}</th>
          <th scope="col">{translate("Clipped")}</th>
        </tr>
      </thead>
      <tbody>
        {rows.map(([name, l]) => (
          <tr key={name}>
            <th scope="row">{name}</th>
            <td>{fixed3(l.lo)}</td>
            <td>{fixed3(l.mean)}</td>
            <td>{fixed3(l.hi)}</td>
            <td>{percent(l.crushed)}</td>
            <td>{percent(l.clipped)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function ScopesPanel(): ReactElement {
  const shown = useApp((s) => s.shown);
  const proposal = useApp((s) => s.onScreen?.id);
  // Players come and go with the viewers; the count brings the new one.
  useView((v) => v.pv);
  const player = players.record;
  const [frame, setFrame] = useState(0);
  const [answer, setAnswer] = useState<ScopesAnswer>();
  const seen = useRef<number | undefined>(undefined);
  const asked = useRef(0);

  useSignal(
    player?.clock,
    (value) => {
      const whole = Math.floor(value);
      // The scopes hold still while playing.
      if (whole === seen.current || player?.playing) return;
      seen.current = whole;
      setFrame(whole);
    },
    [player],
  );

  const id = shown?.id;
  const stamp = shown?.updated;
  useEffect(() => {
    if (!id) return undefined;
    const timer = setTimeout(() => {
      const mine = ++asked.current;
      const query = `at=${frame}&pictures=1${proposal ? `&proposal=${encodeURIComponent(proposal)}` : ""}`;
      get<ScopesAnswer>(`timelines/${encodeURIComponent(id)}/scopes?${query}`).then(
        (got) => {
          if (mine === asked.current) setAnswer(got);
        },
        // A failure empties the panel until the next answer, without a word.
        () => {
          if (mine === asked.current) setAnswer(undefined);
        },
      );
    }, restMs);
    return () => clearTimeout(timer);
  }, [id, stamp, proposal, frame]);

  return (
    <div className={css.panel} role="region" aria-label={translate("Scopes")}>
      {answer && (
        <>
          <div className={css.grid}>
            {pictureKeys.map((key) => (
              <figure key={key} className={css.fig}>
                <img src={answer.pictures?.[key]} alt={key} />
                <figcaption>{key.charAt(0).toUpperCase() + key.slice(1)}</figcaption>
              </figure>
            ))}
          </div>
          <LevelsTable answer={answer} />
          <p className={css.note}>
            {translate("Cast {cb} Cb, {cr} Cr · saturation peak {peak}", {
              cb: fixed3(answer.cast[0]), cr: fixed3(answer.cast[1]), peak: fixed3(answer.saturation),
            })}
          </p>
        </>
      )}
    </div>
  );
}
