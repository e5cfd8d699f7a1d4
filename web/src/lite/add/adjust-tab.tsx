// The Adjust tab: the Lite inspector of the first selected clip.
import type { ReactElement } from "react";
import { translate } from "../../i18n/language";
import { useApp } from "../../state/store";
import { Button } from "../../kit/controls";
import { useView } from "../../view/view";
import { audioClipOf, quickDelete } from "../../edits/quick-edits";
import type { Clip, Timeline } from "../../lib/records";
import { PictureClipAdjust } from "./picture-adjust";
import { SoundClipAdjust } from "./sound-adjust";
import { MotionClipAdjust, TitleClipAdjust } from "./title-adjust";
import css from "./add-panel.module.css";

const onAudioTrack = (tl: Timeline, c: Clip) => tl.tracks.some((t) => t.id === c.track && t.kind === "audio");

function Body({ tl, c }: { tl: Timeline; c: Clip }): ReactElement | null {
  if (c.title) return <TitleClipAdjust c={c} />;
  if (c.motion) return <MotionClipAdjust c={c} />;
  if (c.adjustment) return <PictureClipAdjust c={c} layer />;
  if (onAudioTrack(tl, c)) return <SoundClipAdjust c={c} />;
  return <PictureClipAdjust c={c} sound={audioClipOf(tl, c)} />;
}

export function LiteAdjustTab(): ReactElement {
  const tl = useApp((s) => s.tl);
  const first = useView((v) => v.sel[0]);
  const c = tl && first ? tl.clips.find((clip) => clip.id === first) : undefined;
  if (!tl || !c) return <p className={css.hint}>{translate("Pick a clip on the timeline to change it.")}</p>;
  // Keyed by the clip, so every working value starts afresh on another one.
  return (
    <div className={css.adjust} key={c.id}>
      <Body tl={tl} c={c} />
      <section className={css.secEnd}>
        <Button icon="trash" variant="quiet" onClick={() => void quickDelete()}>
          {translate("Delete")}
        </Button>
      </section>
    </div>
  );
}
