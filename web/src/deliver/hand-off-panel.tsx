// The Hand off panel: one row per interchange kind, running the hand-off
// flow; outside the shell each kind can also be downloaded.
import type { ReactElement } from "react";
import { useApp } from "../state/store";
import { translate } from "../i18n/language";
import { Icon } from "../kit/controls";
import { inShell } from "../lib/shell";
import { handOff, handOffFormats } from "../flows/file-flows";
import { PanelHeading } from "./render-panel";
import css from "./deliver.module.css";

export function HandOffPanel(): ReactElement | null {
  const tl = useApp((s) => s.tl);
  if (!tl) return null;
  return (
    <section className={css.panel} aria-label={translate("Hand off")}>
      <PanelHeading title={translate("Hand off")} />
      {handOffFormats.map((format) => (
        <div key={format.id} className={css.expRow}>
          <button type="button" className={css.exp} onClick={() => void handOff(format.id)}>
            <Icon name="upload" />
            <span>
              <b>{format.label}</b>
              <small>{format.what()}</small>
            </span>
          </button>
          {!inShell() && (
            <a className={css.link} href={`api/timelines/${encodeURIComponent(tl.id)}/${format.id}`} download>
              {translate("Download")}
            </a>
          )}
        </div>
      ))}
      <p className={css.hint}>{translate("Clips point at the original files, with their timecode.")}</p>
    </section>
  );
}
