// Follow: tracks a region through a clip's picture (this one or one under it)
// and drives this clip, its corners or one of its masks with the path; a
// clip followed in itself can also be steadied.
import { useState, type ReactElement } from "react";
import { runEdit } from "../edits/edit-wrapper";
import { plural, translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { notify, notifyRefused } from "../kit/notices";
import { Select } from "../kit/select";
import type { Clip, PathPoint } from "../lib/records";
import { leftProject, post } from "../state/requests";
import { useApp } from "../state/store";
import { players } from "../view/view";
import { followCandidates, followRange, followRegion, isFollowable } from "./follow";
import { Section } from "./section-frame";
import css from "./inspector.module.css";

const ownValue = "own";

interface OpAnswer {
  status?: string;
  error?: string;
  result?: { path?: PathPoint[] };
}

// A reading op's path; a failure is told and gives none.
async function readPath(name: string, args: Record<string, unknown>): Promise<PathPoint[] | undefined> {
  const failed = translate("It could not be followed");
  try {
    const answer = await post<OpAnswer>(`ops/${name}`, args);
    if (answer?.status !== "ok") throw new Error(answer?.error || failed);
    return answer.result?.path ?? [];
  } catch (error) {
    if (!leftProject(error)) notifyRefused(failed, error instanceof Error ? error.message : String(error));
    return undefined;
  }
}

export function FollowSection({ clip }: { clip: Clip }): ReactElement | null {
  const tl = useApp((s) => s.tl);
  const [chosen, setChosen] = useState<string | undefined>(undefined);
  // The path with the clip it was read on: it holds only while that clip is followed.
  const [read, setRead] = useState<{ on: string; path: PathPoint[] } | undefined>(undefined);
  const [busy, setBusy] = useState<"follow" | "steady" | undefined>(undefined);
  if (!tl) return null;
  const candidates = followCandidates(tl, clip);
  const own = isFollowable(clip);
  const followed = (chosen === ownValue && own ? clip : candidates.find((c) => c.id === chosen)) ?? (own ? clip : candidates[0]);
  if (!followed) return null;
  const self = followed.id === clip.id;
  const path = read?.on === followed.id ? read.path : undefined;
  const masks = clip.masks ?? [];

  const choose = (value: string) => {
    setChosen(value);
    setRead(undefined);
  };

  const follow = async () => {
    setBusy("follow");
    const start = players.record?.clock.get() ?? clip.at;
    const found = await readPath("track.region", { ...followRange(clip, followed, start), mode: "planar", ...followRegion(masks) });
    setBusy(undefined);
    if (!found || found.length === 0) return;
    setRead({ on: followed.id, path: found });
    notify(plural(found.length, "Followed over {n} frame", "Followed over {n} frames", { n: found.length }));
  };

  const steady = async () => {
    setBusy("steady");
    const found = await readPath("track.shake", { src: clip.src, from: clip.in, to: clip.in + clip.len - 1 });
    setBusy(undefined);
    if (found && found.length > 0) await runEdit([{ op: "stabilize", clip: clip.id, path: found }]);
  };

  const apply = (target: string) =>
    void runEdit([{ op: "track_apply", clip: clip.id, path, target, ...(self ? {} : { plate: followed.id }) }]);

  const options = [
    ...(own ? [{ value: ownValue, label: translate("This clip") }] : []),
    ...candidates.map((c) => ({ value: c.id, label: `${c.src} · ${c.track}` })),
  ];
  return (
    <Section title={translate("Follow")}>
      {candidates.length > 0 && (
        <div className={css.row}>
          <span>{translate("Follow in")}</span>
          <Select label={translate("Follow in")} tip={translate("The clip whose picture is followed: this one, or one under it in time")}
            value={self ? ownValue : followed.id} options={options} disabled={busy !== undefined} change={choose} />
        </div>
      )}
      <div className={css.acts}>
        <Button size="sm" disabled={busy !== undefined} onClick={() => void follow()}>
          {busy === "follow" ? translate("Following…") : masks.length > 0 ? translate("Follow the first mask’s region") : translate("Follow the middle of the frame")}
        </Button>
        {self && (
          <Button size="sm" disabled={busy !== undefined} onClick={() => void steady()}>
            {busy === "steady" ? translate("Steadying…") : translate("Stabilize")}
          </Button>
        )}
      </div>
      {path && (
        <div className={css.acts}>
          <Button size="sm" onClick={() => apply("position")}>{translate("Move this clip with it")}</Button>
          <Button size="sm" onClick={() => apply("pin")}>{translate("Pin this clip to it")}</Button>
          {masks.map((_, at) => (
            <Button key={at} size="sm" onClick={() => apply(`mask:${at}`)}>
              {translate("Move mask {n}", { n: at + 1 })}
            </Button>
          ))}
        </div>
      )}
    </Section>
  );
}
