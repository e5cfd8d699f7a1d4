// The runtime parts the editor downloads, as the Settings sheet lists them:
// what each is, how far it got, and the one thing to do with it.
import type { ReactElement } from "react";
import { fetchRuntime, removeRuntime } from "../loading/load";
import { useApp, type Json } from "../state/store";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { notifyFailure } from "../kit/notices";
import { partBusy } from "../lib/status";
import { Bar } from "../parts/bar";
import { bytes, text } from "../parts/part-figures";
import { partLabel, partStateText, partWhat, sizeText } from "../parts/part-words";
import css from "./installed-parts.module.css";

function run(job: Promise<void>): void {
  job.catch((error) => notifyFailure(error, translate("That did not work")));
}

function PartAction({ part }: { part: Json }): ReactElement | null {
  const name = text(part.name);
  if (part.state === "failed" || part.state === "missing") {
    const label = part.state === "failed" ? translate("Try again") : translate("Get");
    return <Button size="sm" onClick={() => run(fetchRuntime([name]))}>{label}</Button>;
  }
  if (part.state === "ready" && !part.updating) {
    return <Button size="sm" variant="quiet" onClick={() => run(removeRuntime(name))}>{translate("Remove")}</Button>;
  }
  return null;
}

function PartRow({ part }: { part: Json }): ReactElement {
  const name = text(part.name);
  const state = text(part.state);
  const version = text(part.version).replace(/-\d+$/, "");
  const line = [partWhat(name), sizeText(bytes(part.size))].filter(Boolean).join(" · ");
  const filled = (100 * bytes(part.done)) / Math.max(1, bytes(part.size));
  return (
    <li className={css.part} title={text(part.path) || undefined}>
      <div className={css.name}>
        <span>
          {partLabel(name)}
          {version && <em className={css.version}> {version}</em>}
        </span>
        <span className={css.line}>{line}</span>
      </div>
      <span className={css.state} data-state={state}>{partStateText(part)}</span>
      <PartAction part={part} />
      {partBusy(state) && <Bar className={css.bar} filled={filled} aria-hidden />}
    </li>
  );
}

export function InstalledParts(): ReactElement {
  const managed = useApp((s) => s.app?.managed === true);
  const parts = useApp((s) => s.runtime);
  if (!managed || parts.length === 0) {
    return <p className="sheet-note">{translate("FFmpeg, Node and Python come from this computer.")}</p>;
  }
  return (
    <ul className={css.parts} aria-label={translate("Components")}>
      {parts.map((part) => (
        <PartRow key={text(part.name)} part={part} />
      ))}
    </ul>
  );
}
