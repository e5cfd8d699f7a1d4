// The "What is working" pill: the work going on in the open projects, which
// opens the projects switcher.
import type { ReactElement } from "react";
import { projectId } from "../state/address";
import { readSummaries } from "../app/project-rows";
import { useApp } from "../state/store";
import { translate } from "../i18n/language";
import { StatusMark, withTip } from "../kit/controls";
import { openSwitcher } from "./projects-switcher";
import { countWork } from "./switcher-list";
import css from "./working.module.css";

export function WorkingButton(): ReactElement | null {
  const open = useApp((s) => s.open);
  // Read on every store change, so a switch of this window's project counts again.
  const current = useApp(() => projectId());
  const { working, needs } = countWork(readSummaries(open), current);
  if (working === 0 && needs === 0) return null;
  const label = translate("What is working");
  return withTip(
    <button type="button" className={css.pill} aria-label={label} onClick={openSwitcher}>
      {working > 0 && (
        <span className={css.part}>
          <StatusMark status="working" />
          {translate("{working} working", { working })}
        </span>
      )}
      {needs > 0 && (
        <span className={css.part}>
          <StatusMark status="needs" />
          {translate("{needs} needs you", { needs })}
        </span>
      )}
    </button>,
    { tip: label, tipKey: "Shift+1" },
  );
}
