// The words for a runtime part: its label, what it does, its size, its
// state and what went wrong with its download.
import { formats, translate } from "../i18n/language";
import { messageText } from "../kit/failure";
import type { Json } from "../state/store";
import { bytes, mebibyte, text } from "./part-figures";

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

export function partWhat(name: string): string {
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
    case "unsafe":
      return translate("The download held “{where}”, which isn’t safe to unpack. It was deleted; try again.", { where });
    case "toobig":
      return translate("The download unpacks to far more than it should. It was deleted; try again.");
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
