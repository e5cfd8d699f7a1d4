// Versions: named alternative grades of a clip, one of them shown.
import { useState, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { Select } from "../kit/select";
import type { Clip } from "../lib/records";
import { runPanelOp } from "./panel-op";
import { Section } from "./section-frame";
import css from "./inspector.module.css";

// A to Z, then V27, V28 and on.
export const versionName = (place: number) => (place < 26 ? String.fromCharCode(65 + place) : `V${place + 1}`);

export function nextVersionName(taken: readonly string[]): string {
  for (let place = 0; ; place++) if (!taken.includes(versionName(place))) return versionName(place);
}

export function VersionsSection({ clip }: { clip: Clip }): ReactElement {
  const versions = clip.versions ?? [];
  const [busy, setBusy] = useState(false);
  const failed = translate("The version could not be made");
  const add = async () => {
    setBusy(true);
    try {
      const names = versions.length === 0 ? ["A", "B"] : [nextVersionName(versions.map((v) => v.name))];
      for (const name of names) if (!(await runPanelOp("grade.version_add", { clip: clip.id, name }, failed))) return;
    } finally {
      setBusy(false);
    }
  };
  return (
    <Section title={translate("Versions")}>
      <div className={css.row}>
        {versions.length === 0 ? (
          <span>{translate("One grade")}</span>
        ) : (
          <Select label={translate("The version shown")} value={clip.version ?? ""} options={versions.map((v) => ({ value: v.name, label: v.name }))}
            change={(name) => void runPanelOp("grade.version_use", { clip: clip.id, name }, translate("The version could not be shown"))} />
        )}
        <Button size="sm" disabled={busy} onClick={() => void add()}>
          {translate("New version")}
        </Button>
      </div>
    </Section>
  );
}
