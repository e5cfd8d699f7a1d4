// The Media page's Bins and Clips panels, which choose and find together.
import type { ReactElement } from "react";
import { openSource } from "../edits/source-edits";
import { plural, translate } from "../i18n/language";
import { useApp } from "../state/store";
import { showSource } from "../view/dock";
import { setView } from "../view/view";
import { BinList } from "./bins";
import { ClipCard } from "./clip-card";
import { FindField } from "./find-field";
import { ImportMenu } from "./import-menu";
import { chooseMedia, mediaPageStore, shownBin } from "./media-page-store";
import css from "./media-page.module.css";
import { usePoolClips, useProjectFps } from "./pool-clips";

function useShownBin(): string {
  const { bin } = mediaPageStore.use();
  return shownBin(useApp((s) => s.project), bin);
}

// The Edit page's dock is made on the page's first visit, a frame or more
// after the switch; its source viewer is shown once it is there.
function showSourceSoon(frames = 30): void {
  if (!showSource() && frames > 0) requestAnimationFrame(() => showSourceSoon(frames - 1));
}

function openOnEdit(): void {
  setView({ page: "edit" });
  showSourceSoon();
}

export function BinsPanel(): ReactElement {
  const bin = useShownBin();
  return (
    <div className={css.panel}>
      <BinList bin={bin} onBin={(next) => chooseMedia({ bin: next })} />
    </div>
  );
}

export function ClipsPanel(): ReactElement {
  const bin = useShownBin();
  const { q } = mediaPageStore.use();
  const clips = usePoolClips(bin, q);
  const fps = useProjectFps();
  return (
    <div className={css.panel} role="region" aria-label={translate("Clips")}>
      <div className={css.mhead}>
        <FindField value={q} change={(text) => chooseMedia({ q: text })} />
        <span className={css.count}>{plural(clips.length, "{n} clip", "{n} clips", { n: clips.length })}</span>
        <ImportMenu />
      </div>
      <div className={css.mgrid}>
        {clips.map((x) => (
          <ClipCard key={x.id} x={x} fps={fps} big onPick={() => openSource(x.id, 0)} onOpen={openOnEdit} />
        ))}
      </div>
    </div>
  );
}
