// The Settings sheet's Privacy section: what this machine may send, and a
// way to see exactly which events exist.
import { useState, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { Checkbox } from "../kit/choices";
import { notifyFailure } from "../kit/notices";
import { SheetSection } from "../kit/sheet";
import { setPrivacy, usePrivacy, type PrivacyChange } from "./privacy-store";
import { WhatsSentSheet } from "./whats-sent-sheet";
import css from "./privacy.module.css";

function change(field: PrivacyChange): void {
  setPrivacy(field).catch((error) => notifyFailure(error, translate("That did not work")));
}

function choices(): Array<{ field: keyof PrivacyChange; label: string; note: string }> {
  return [
    { field: "crash", label: translate("Send crash reports"), note: translate("What broke, and where in the editor. No file names, paths or footage.") },
    { field: "usage", label: translate("Share how you use it"), note: translate("Which tools are used and how often, and a recording of this window while it is on.") },
    {
      field: "milestones",
      label: translate("Send five first-hour milestones"),
      note: translate("Your first project, clip, agent turn, Keep and export, once each. Nothing else, and never your account."),
    },
  ];
}

export function PrivacySection(): ReactElement | null {
  const privacy = usePrivacy();
  const [whatsSent, setWhatsSent] = useState(false);
  if (!privacy) return null;
  const forced = privacy.forced === true;
  return (
    <SheetSection label={translate("Privacy")}>
      <div className={css.column}>
        {choices().map(({ field, label, note }) => (
          <Checkbox
            key={field}
            label={label}
            note={note}
            checked={!forced && privacy[field] === true}
            disabled={forced}
            change={(on) => change({ [field]: on })}
          />
        ))}
        <div className={css.foot}>
          <span className={css.quiet}>{forced ? translate("Turned off by your studio") : ""}</span>
          <Button size="sm" variant="quiet" onClick={() => setWhatsSent(true)}>{translate("What’s sent")}</Button>
        </div>
      </div>
      {whatsSent && <WhatsSentSheet close={() => setWhatsSent(false)} />}
    </SheetSection>
  );
}
