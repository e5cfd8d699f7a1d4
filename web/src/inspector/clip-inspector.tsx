// The Inspector panel: the first selected clip's facts, the sections that
// apply to its kind and its actions; the timeline's information without one.
import type { ReactElement } from "react";
import { breakCompound, makeCompound, removeSelectedOrMarked, setMedia, toggleClipsOff } from "../edits/clip-edits";
import { openSource } from "../edits/source-edits";
import { useApp } from "../state/store";
import { plural, translate } from "../i18n/language";
import { Button } from "../kit/controls";
import type { Clip, Source, Timeline, Title } from "../lib/records";
import { clipBefore, firstSelectedClip, isGenerated } from "../lib/timeline";
import { useView } from "../view/view";
import { sourceInfoLine } from "../media/source-info";
import { ColorSection } from "./color-section";
import { CompositeSection } from "./composite-section";
import { EffectsSection } from "./effects-section";
import { FadesSection } from "./fades-section";
import { FollowSection } from "./follow-section";
import { GallerySection } from "./gallery-section";
import { ClipGainSection } from "./gain-dials";
import { GradeSection } from "./grade-section";
import { LettersSection } from "./letters-section";
import { MasksSection } from "./masks-section";
import { NodesSection } from "./nodes-section";
import { PluginsSection } from "./plugins-section";
import { inspectorSections, isSoundClip, type SectionName } from "./section-order";
import { MotionInspector } from "./motion-inspector";
import { MotionSection } from "./motion-section";
import { SoundSection } from "./sound-section";
import { SpeedSection } from "./speed-section";
import { TitleStyleSection } from "./style-section";
import { TimelineInfo } from "./timeline-info";
import { TimeRows } from "./time-rows";
import { TitleSection } from "./title-section";
import { VersionsSection } from "./versions-section";
import css from "./inspector.module.css";

export function clipHeading(clip: Clip, source: Source | undefined): string {
  if (clip.title) return translate("Title");
  if (clip.motion) return clip.motion.name;
  if (clip.adjustment) return translate("Adjustment layer");
  return source?.name ?? clip.src;
}

// "comp v003", or "Plate" for the plate.
export function versionTag(kind: string, v: number): string {
  return kind === "plate" ? translate("Plate") : `${kind} v${String(v).padStart(3, "0")}`;
}

function VersionSection({ clip, source }: { clip: Clip; source: Source }): ReactElement {
  const title = translate("Version");
  return (
    <section className={css.sec} aria-label={title}>
      <h3 className={css.h}>{title}</h3>
      <div className={css.list}>
        {source.media.map((m) => (
          <button key={m.key} type="button" className={`${css.item} ${css.version}`} aria-pressed={m.key === clip.media}
            onClick={() => m.key !== clip.media && void setMedia(clip.id, m.key)}>
            <span>{m.label}</span>
            <span>{versionTag(m.kind, m.v)}</span>
          </button>
        ))}
      </div>
    </section>
  );
}

function ActionRow({ clip, source }: { clip: Clip; source: Source | undefined }): ReactElement {
  const generated = isGenerated(clip);
  return (
    <div className={css.acts}>
      <Button size="sm" tip={clip.off ? translate("Enable the clip") : translate("Disable the clip")} tipKey="D" onClick={toggleClipsOff}>
        {clip.off ? translate("Enable") : translate("Disable")}
      </Button>
      {!generated && clip.src && (
        <Button size="sm" onClick={() => openSource(clip.src, clip.in)}>
          {translate("Open in source")}
        </Button>
      )}
      <Button size="sm" tip={translate("Delete and close the gap")} tipKey="Shift+Backspace" onClick={() => void removeSelectedOrMarked(true)}>
        {translate("Ripple delete")}
      </Button>
      {!generated && (
        <Button size="sm" onClick={() => void makeCompound()}>
          {translate("Make a compound")}
        </Button>
      )}
      {source?.compound && (
        <Button size="sm" onClick={() => void breakCompound(clip.id)}>
          {translate("Break apart")}
        </Button>
      )}
    </div>
  );
}

function Sections({ tl, clip, source }: { tl: Timeline; clip: Clip; source: Source | undefined }): ReactElement {
  const sound = isSoundClip(tl, clip);
  const rate = tl.fps || 29.97;
  const after = clipBefore(tl, clip) !== undefined;
  const draw: Record<SectionName, () => ReactElement> = {
    title: () => <TitleSection clip={clip as Clip & { title: Title }} />,
    style: () => <TitleStyleSection clip={clip as Clip & { title: Title }} />,
    letters: () => <LettersSection clip={clip as Clip & { title: Title }} />,
    motionGraphic: () => <MotionInspector clip={clip} pro />,
    version: () => <VersionSection clip={clip} source={source!} />,
    gain: () => <ClipGainSection clip={clip.id} gain={clip.gain} />,
    sound: () => <SoundSection clip={clip} />,
    soundPlugins: () => <PluginsSection clip={clip} sound />,
    fades: () => <FadesSection clip={clip} rate={rate} after={after} sound={sound} />,
    speed: () => <SpeedSection clip={clip} rate={rate} />,
    motion: () => <MotionSection clip={clip} prev={after} />,
    effects: () => <EffectsSection clip={clip} />,
    ofx: () => <PluginsSection clip={clip} sound={false} />,
    composite: () => <CompositeSection clip={clip} />,
    color: () => <ColorSection clip={clip} />,
    grade: () => <GradeSection clip={clip} />,
    nodes: () => <NodesSection clip={clip} />,
    versions: () => <VersionsSection clip={clip} />,
    gallery: () => <GallerySection clip={clip} />,
    masks: () => <MasksSection clip={clip} />,
    follow: () => <FollowSection clip={clip} />,
  };
  return (
    <>
      {inspectorSections(tl, clip, source).map((name) => (
        <div key={name} style={{ display: "contents" }}>
          {draw[name]()}
        </div>
      ))}
    </>
  );
}

export function ClipInspector(): ReactElement | null {
  const tl = useApp((s) => s.tl);
  const sources = useApp((s) => s.sources);
  const sel = useView((v) => v.sel);
  if (!tl) return null;
  const clip = firstSelectedClip(tl, sel);
  if (!clip) return <TimelineInfo />;
  const source = clip.src ? sources[clip.src] : undefined;
  const linked = sel.length - 1;
  return (
    // Keyed by the clip, so a pending key commit lands on the clip it was made on.
    <div key={clip.id} className={css.stack}>
      <div className={css.head}>
        <h2 className={css.name}>{clipHeading(clip, source)}</h2>
        {!isGenerated(clip) && source && <p className={css.cap}>{sourceInfoLine(source)}</p>}
        {linked > 0 && <p className={css.cap}>{plural(linked, "and {n} linked clip", "and {n} linked clips", { n: linked })}</p>}
      </div>
      <TimeRows tl={tl} clip={clip} source={source} />
      <Sections tl={tl} clip={clip} source={source} />
      <ActionRow clip={clip} source={source} />
    </div>
  );
}

export function InspectorPane(): ReactElement {
  return (
    <div className={css.pane} role="region" aria-label={translate("Inspector")}>
      <ClipInspector />
    </div>
  );
}
