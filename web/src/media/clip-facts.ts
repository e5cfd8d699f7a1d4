// What is known of a source, as the Clip Info panel lists it: only the facts
// that have a value.
import { formats, plural, translate, translateIn } from "../i18n/language";
import type { Source } from "../lib/records";
import { timeCode } from "../lib/timeline";
import { hdrLabel } from "./colour-inputs";

export interface Fact {
  label: string;
  value: string;
}

function frameRate(x: Source): string | undefined {
  if (x.still || !x.fps) return undefined;
  const fps = formats.number(x.fps, { maximumFractionDigits: 3 });
  return x.vfr ? translate("{fps} fps (variable)", { fps }) : translate("{fps} fps", { fps });
}

function sound(x: Source): string {
  if (!x.audio) return translate("None");
  return x.channels ? plural(x.channels, "{n} channel", "{n} channels", { n: x.channels }) : translateIn("sound", "Yes");
}

export function clipFacts(x: Source): Fact[] {
  const cuts = x.index?.cuts?.length ?? 0;
  const media = x.media ?? [];
  const facts: Array<[string, string | undefined]> = [
    [translate("File"), x.original],
    [translate("Duration"), x.still ? translate("Still") : timeCode(x.frames ?? 0, x.fps)],
    [translate("Frame"), x.w && x.h ? `${x.w} × ${x.h}` : undefined],
    [translate("Frame rate"), frameRate(x)],
    [translate("Codec"), x.codec],
    [translate("Color"), x.transfer ? (hdrLabel(x.transfer) ?? translate("SDR")) : undefined],
    [translate("Timecode"), x.tc !== undefined && x.fps ? timeCode(Math.round(x.tc * x.fps), x.fps) : undefined],
    [translate("Camera"), x.camera],
    [translate("Shot"), x.shot],
    [translate("Shot changes"), cuts > 0 ? formats.number(cuts) : undefined],
    [translate("Sound"), sound(x)],
    [translate("Versions"), media.length > 1 ? media.map((m) => m.label).join(", ") : undefined],
  ];
  return facts.filter((f): f is [string, string] => Boolean(f[1])).map(([label, value]) => ({ label, value }));
}
