// A motion graphic's sections: its parameters, and in the Pro inspector the
// inputs it reads, the size and shape it is drawn at, its seed and actions.
import { useState, type ReactElement } from "react";
import { runNamedOp } from "../edits/catalog";
import { setMotion } from "../edits/motion-edits";
import { useMotionSource } from "../edits/motion-library";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { Menu } from "../kit/menu";
import { notify } from "../kit/notices";
import { Select } from "../kit/select";
import type { Clip, Timeline } from "../lib/records";
import { trackById } from "../lib/timeline";
import { MotionParams } from "../media/motion-params";
import { useApp, type Json } from "../state/store";
import { MotionSourceSheet } from "./motion-source-sheet";
import { Section } from "./section-frame";
import css from "./inspector.module.css";

type Motion = NonNullable<Clip["motion"]>;

export const alphaFormats = [
  { label: () => translate("ProRes 4444 with alpha"), format: "prores4444" },
  { label: () => translate("WebM with alpha"), format: "webm_alpha" },
  { label: () => translate("PNG frames"), format: "png" },
];

const shapes = ["16:9", "9:16", "1:1", "4:3", "4:5", "2.39:1", "2:1"];

const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

// The composition's own inputs, then those the clip still names, each once.
export function inputNames(declared: readonly string[] | undefined, motion: Motion): string[] {
  return [...new Set([...(declared ?? []), ...Object.keys(motion.inputs ?? {})])];
}

// The clips a composition may read: pictures from sources on video tracks.
function inputChoices(tl: Timeline, clip: Clip, sources: Record<string, { name: string } | undefined>) {
  return tl.clips
    .filter((c) => c.id !== clip.id && !c.motion && !c.title && c.src && trackById(tl, c.track)?.kind === "video")
    .map((c) => ({ value: c.id, label: `${sources[c.src]?.name ?? c.src} · ${c.track}` }));
}

export function MotionClipSection({ clip }: { clip: Clip }): ReactElement | null {
  const tl = useApp((s) => s.tl);
  const sources = useApp((s) => s.sources);
  const source = useMotionSource(clip.motion?.name);
  const [busy, setBusy] = useState("");
  const [editing, setEditing] = useState(false);
  const motion = clip.motion;
  if (!motion || !tl) return null;

  const act = async (kind: string, op: string, args: Json = {}): Promise<Json | undefined> => {
    setBusy(kind);
    try {
      return await runNamedOp(op, { clip: clip.id, ...args }, false);
    } finally {
      setBusy("");
    }
  };
  const drawNow = async () => {
    const result = await act("render", "motion.render");
    if (result) notify(translate("Drawn: {n} frames", { n: typeof result.frames === "number" ? result.frames : clip.len }));
  };
  const exportAs = async (format: string) => {
    const result = await act("export", "motion.export", { format, ...(motion.size === "4k" ? { size: "4k" } : {}) });
    if (typeof result?.path === "string" && result.path) notify(translate("Rendered to {path}", { path: result.path }));
  };

  const seed = motion.seed ?? 0;
  const choices = [{ value: "", label: translate("None") }, ...inputChoices(tl, clip, sources)];
  return (
    <Section title={translate("Motion")}>
      {inputNames(source?.inputs, motion).map((name) => (
        <div key={name} className={css.row}>
          <span>{capital(name)}</span>
          <Select label={translate("The clip it reads as {name}", { name })} value={motion.inputs?.[name] ?? ""} options={choices}
            change={(id) => void setMotion(clip, { inputs: { [name]: id } })} />
        </div>
      ))}
      <div className={css.row}>
        <span>{translate("Size")}</span>
        <Select label={translate("Size it is drawn at")} value={motion.size === "4k" ? "4k" : "1080p"}
          options={[{ value: "1080p", label: "1080p" }, { value: "4k", label: "4K" }]} change={(size) => void setMotion(clip, { size })} />
      </div>
      <div className={css.row}>
        <span>{translate("Shape")}</span>
        <Select label={translate("Its own frame shape")} value={motion.aspect || "timeline"}
          options={[{ value: "timeline", label: translate("Timeline") }, ...shapes.map((s) => ({ value: s, label: s }))]}
          change={(aspect) => void setMotion(clip, { aspect })} />
      </div>
      <div className={css.row}>
        <span>{translate("Seed")}</span>
        <span className={css.seed}>{seed}</span>
        <Button size="sm" variant="quiet" onClick={() => void setMotion(clip, { seed: (seed + 1) % 100000 })}>
          {translate("Next")}
        </Button>
      </div>
      <div className={css.acts}>
        <Button size="sm" icon="code" onClick={() => setEditing(true)}>
          {translate("Source")}
        </Button>
        <Button size="sm" tip={translate("Draw every frame now, so it plays at speed")} disabled={busy !== ""} onClick={() => void drawNow()}>
          {busy === "render" ? translate("Drawing…") : translate("Draw now")}
        </Button>
        <Menu
          tip={translate("Render it on its own, with its alpha")}
          items={alphaFormats.map((f) => ({ label: f.label(), select: () => void exportAs(f.format) }))}
          trigger={
            <Button size="sm" icon="download" disabled={busy !== ""}>
              {busy === "export" ? translate("Rendering…") : translate("Render")}
            </Button>
          }
        />
      </div>
      {editing && <MotionSourceSheet clip={{ ...clip, motion }} onClose={() => setEditing(false)} />}
    </Section>
  );
}

export function MotionInspector({ clip, pro }: { clip: Clip; pro?: boolean }): ReactElement | null {
  if (!clip.motion) return null;
  return (
    <>
      <Section title={translate("Params")}>
        <MotionParams c={clip} pro={pro} />
      </Section>
      {pro && <MotionClipSection clip={clip} />}
    </>
  );
}
