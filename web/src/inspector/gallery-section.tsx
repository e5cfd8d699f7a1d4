// Gallery: stills of kept grades, laid on this clip with a press, and
// matching this clip to another one.
import { useState, type ReactElement } from "react";
import { useApp } from "../state/store";
import { translate } from "../i18n/language";
import { notify } from "../kit/notices";
import { Button } from "../kit/controls";
import { Select } from "../kit/select";
import type { Clip, Still, Timeline } from "../lib/records";
import { clipEnd } from "../lib/timeline";
import { players } from "../view/view";
import { runPanelOp } from "./panel-op";
import { Section } from "./section-frame";
import css from "./inspector.module.css";
import tools from "./colour-tools.module.css";

// The clips this one can be matched to: other sourced picture clips.
export function matchCandidates(tl: Timeline, clip: Clip): Clip[] {
  const video = new Set(tl.tracks.filter((t) => t.kind === "video").map((t) => t.id));
  return tl.clips.filter((c) => c.id !== clip.id && !c.title && c.src && video.has(c.track));
}

// The playhead's frame when it lies in the clip; none lets the backend take its middle.
export function stillFrame(clip: Clip, playhead: number | undefined): number | undefined {
  const at = Math.round(playhead ?? clip.at);
  return at >= clip.at && at < clipEnd(clip) ? at : undefined;
}

const noStills: Still[] = [];

export function GallerySection({ clip }: { clip: Clip }): ReactElement | null {
  const tl = useApp((s) => s.tl);
  const stills = useApp((s) => (s.project?.stills as unknown as Still[] | undefined) ?? noStills);
  const [busy, setBusy] = useState<"still" | "match" | undefined>(undefined);
  if (!tl || (clip.adjustment && stills.length === 0)) return null;
  const candidates = matchCandidates(tl, clip);
  const run = async (kind: "still" | "match", work: () => Promise<unknown>) => {
    setBusy(kind);
    try {
      await work();
    } finally {
      setBusy(undefined);
    }
  };
  const keep = () =>
    run("still", () => {
      const at = stillFrame(clip, players.record?.clock.get());
      return runPanelOp("grade.still_save", { clip: clip.id, ...(at !== undefined ? { at } : {}) }, translate("The still could not be kept"));
    });
  const match = (to: string) =>
    run("match", async () => {
      if (await runPanelOp("grade.match", { clip: clip.id, to }, translate("The clip could not be matched"))) notify(translate("Matched: the last node does it"));
    });
  return (
    <Section title={translate("Gallery")}>
      {stills.length > 0 && (
        <div className={tools.stills}>
          {stills.map((s) => (
            <button key={s.id} type="button" className={tools.still} title={translate("Lay {name} on this clip", { name: s.name })}
              onClick={() => void runPanelOp("grade.still_apply", { still: s.id, clips: [clip.id] }, translate("The still could not be laid on"))}>
              <img src={`api/stills/${encodeURIComponent(s.id)}.jpg`} alt="" />
              <span>{s.name}</span>
            </button>
          ))}
        </div>
      )}
      {!clip.adjustment && (
        <div className={css.acts}>
          <Button size="sm" disabled={busy !== undefined} onClick={() => void keep()}>
            {translate("Keep a still")}
          </Button>
          {candidates.length > 0 && (
            <Select label={translate("Match this clip to")} value="" disabled={busy !== undefined}
              options={[
                { value: "", label: busy === "match" ? translate("Matching…") : translate("Match to…"), disabled: true },
                ...candidates.map((c) => ({ value: c.id, label: `${c.src} · ${c.track}` })),
              ]}
              change={(to) => to && void match(to)} />
          )}
        </div>
      )}
    </Section>
  );
}
