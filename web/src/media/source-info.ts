// The one-line description of a source, and whether the backend is still
// getting it ready for the agent.
import { formats, plural, translate } from "../i18n/language";
import type { Source } from "../lib/records";

// Minutes (not padded, never rolled into hours), a colon, two-digit seconds.
export function minutesSeconds(seconds: number): string {
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

const hasMedia = (x: Source) => (x.media ?? []).length > 0;

export function sourceInfoLine(x: Source): string {
  const kind = x.still ? translate("Still") : hasMedia(x) ? translate("Clip") : translate("Sound");
  const parts = [x.camera ? translate("{kind} from {camera}", { kind, camera: x.camera }) : kind];
  if (x.w && x.h) parts.push(`${x.w}×${x.h}`);
  const clip = hasMedia(x) && !x.still;
  if (clip && x.fps) {
    const fps = formats.short(x.fps);
    parts.push(x.vfr ? translate("{fps} fps (variable)", { fps }) : translate("{fps} fps", { fps }));
  }
  if (!x.still && x.fps) parts.push(minutesSeconds((x.frames ?? 0) / x.fps));
  if (x.transfer) parts.push("HDR");
  if (x.audio) {
    parts.push(x.channels ? plural(x.channels, "{n} channel", "{n} channels", { n: x.channels }) : translate("Sound"));
  } else if (clip) {
    parts.push(translate("No sound"));
  }
  return parts.join(" · ");
}

export function isPreparing(x: Source): boolean {
  return Boolean(x.imported) && !x.compound && !x.index?.ready;
}

export function withPreparingNote(x: Source, text: string): string {
  return isPreparing(x) ? `${text}\n${translate("Getting it ready for the agent. You can use it already.")}` : text;
}
