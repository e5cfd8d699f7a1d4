// The runtime parts the editor downloads, as the Settings sheet lists them:
// what each is, how far it got, and the one thing to do with it.
import type { CSSProperties, ReactElement } from "react";
import { fetchRuntime, removeRuntime } from "../loading/load";
import { useApp, type Json } from "../state/store";
import { formats, translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { messageText } from "../kit/failure";
import { notifyFailure } from "../kit/notices";
import { partBusy } from "../lib/status";
import css from "./installed-parts.module.css";

const mebibyte = 1_048_576;

const text = (value: unknown) => (typeof value === "string" ? value : "");
const bytes = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export function sizeText(count: number): string {
  const mb = Math.max(0, count) / mebibyte;
  let shown: string;
  if (mb === 0) shown = formats.number(0);
  else if (mb < 10) shown = formats.fixed(Math.floor(mb * 10) / 10, 1);
  else shown = formats.number(Math.round(mb));
  return `${shown} ${translate("MB")}`;
}

export function partLabel(name: string): string {
  if (name === "ffmpeg") return "FFmpeg";
  if (name === "node") return "Node";
  if (name === "python") return translate("Python tools");
  return name;
}

function partWhat(name: string): string {
  if (name === "ffmpeg") return translate("Reads, plays and renders media");
  if (name === "node") return translate("Runs the agent");
  if (name === "python") return translate("Scripts, AAF and OTIO");
  return "";
}

export function faultText(part: Json): string {
  const where = text(part.where);
  switch (part.cause) {
    case "offline":
      return translate("Couldn’t reach {where}. Check the internet connection: setting up needs it once.", { where });
    case "refused":
      return translate("{where} refused the download. Get the latest tulvolabs from https://tulvolabs.io.", { where });
    case "blocked":
      return translate("Something on this computer or network is blocking the download. Check the firewall, antivirus, VPN or proxy.");
    case "server":
      return translate("{where} isn’t answering right now. The download tries again by itself.", { where });
    case "denied":
      return translate("tulvolabs isn’t allowed to write to {where}. Check that folder’s permissions.", { where });
    case "disk":
      return translate("Free {n} MB on this disk to finish setting up.", { n: Math.max(1, Math.ceil(bytes(part.need) / mebibyte)) });
    case "damaged":
      return translate("The download was damaged. Try again.");
  }
  const error = text(part.error);
  if (error && !part.cause) return messageText(error);
  return translate("Couldn’t finish the download. Try again.");
}

export function partStateText(part: Json): string {
  switch (part.state) {
    case "downloading":
      if (part.retrying) return translate("Reconnecting…");
      return translate("{done} of {size}", { done: sizeText(bytes(part.done)), size: sizeText(bytes(part.size)) });
    case "unpacking":
      return translate("Installing");
    case "waiting":
      if (!part.retrying) return translate("Waiting");
      return part.error ? `${faultText(part)} · ${translate("trying again")}` : translate("Reconnecting…");
    case "failed":
      return faultText(part);
    case "missing":
      return translate("When needed");
  }
  return part.updating ? translate("Updating") : translate("Ready");
}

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
      {partBusy(state) && (
        <span className={css.bar} aria-hidden>
          <span style={{ width: `${Math.min(100, filled)}%` } as CSSProperties} />
        </span>
      )}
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
