// The Media page's Bins and Clips panels, which choose and find together.
import type { ReactElement } from "react";
import { openSource } from "../edits/source-edits";
import { plural, translate } from "../i18n/language";
import { useApp } from "../state/store";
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
          <ClipCard key={x.id} x={x} fps={fps} big onPick={() => openSource(x.id, 0)} onOpen={() => setView({ page: "edit" })} />
        ))}
      </div>
    </div>
  );
}
