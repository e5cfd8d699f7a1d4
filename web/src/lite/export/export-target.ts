// What the Lite export sheet works out from the store: the formats it offers,
// the file it writes, and the words for a job's size and flaws.
import { formats, translate } from "../../i18n/language";
import { messageText, sentence } from "../../kit/failure";
import type { Json } from "../../state/store";
import type { Timeline } from "../../lib/records";
import { evenSize, type Preset } from "../../deliver/render-target";
import { minutesSeconds } from "../../media/source-info";
import { fileName } from "../../flows/file-flows";

// The two movie formats a first export needs; any other full-quality MP4
// preset would show its own label.
export function liteFormats(presets: readonly Preset[]): Preset[] {
  return presets.filter((p) => p.ext === "mp4" && p.quality === "full");
}

export function presetLabel(preset: Preset): string {
  if (preset.id === "h264") return translate("For posting (H.264)");
  if (preset.id === "hevc") return translate("Smaller file (HEVC)");
  return preset.label;
}

export function presetSize(preset: Preset, tl: Pick<Timeline, "w" | "h">): string {
  const scale = preset.scale ?? 1;
  return `${evenSize(tl.w * scale)}×${evenSize(tl.h * scale)}`;
}

// Slashes and colons would make the name a path.
export function exportName(typed: string, project: string | undefined, timeline: string): string {
  const name = typed.trim() || project || timeline;
  return name.replace(/[/\\:]/g, "-");
}

export const exportPath = (folder: string, name: string, preset: Preset | undefined) => `${folder}/${name}.${preset?.ext || "mp4"}`;

const sameSeparators = (path: string) => path.replace(/\\/g, "/");

// A path the artist agreed to replace in the save dialog replaces the file;
// any other is numbered by the backend when it is taken.
export function fileMode(target: string, chosen: string): "replace" | "number" {
  return chosen && sameSeparators(target) === sameSeparators(chosen) ? "replace" : "number";
}

// The dialog's answer as the sheet keeps it: the folder and the name without
// its last extension.
export function splitChosen(path: string): { folder: string; name: string } {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  const base = path.slice(cut + 1);
  const dot = base.lastIndexOf(".");
  return { folder: path.slice(0, Math.max(cut, 0)), name: dot > 0 ? base.slice(0, dot) : base };
}

// The folder as shown: a head that may be cut and a last part kept whole.
export function splitFolder(path: string): { head: string; last: string } {
  const bare = path.replace(/[/\\]+$/, "");
  if (!bare) return { head: "", last: path };
  const cut = Math.max(bare.lastIndexOf("/"), bare.lastIndexOf("\\"));
  if (cut < 0) return { head: "", last: bare };
  return { head: bare.slice(0, cut), last: bare.slice(cut) };
}

export function fileSizeText(bytes: number): string {
  if (bytes >= 1e9) return `${formats.number(bytes / 1e9, { maximumFractionDigits: 1 })} GB`;
  const mb = bytes / 1e6;
  return `${formats.number(mb, { maximumFractionDigits: mb < 10 ? 1 : 0 })} MB`;
}

export function flawRange([first, end]: [number, number], fps: number): { from: string; to: string } {
  const rate = fps || 1;
  const from = Math.floor(first / rate);
  const to = Math.max(from + 1, Math.ceil(end / rate));
  return { from: minutesSeconds(from), to: minutesSeconds(to) };
}

export function proxyNote(job: Json): string {
  const names = Array.isArray(job.proxy) ? (job.proxy as string[]) : [];
  return names.length ? translate("Used the proxy for {names}: the original file is missing.", { names: names.join(", ") }) : "";
}

type Stretches = Array<[number, number]>;

export function renderFlaws(job: Json, fps: number): string[] {
  if (job.status !== "done") return [];
  const qc = (job.qc ?? {}) as { black?: Stretches; frozen?: Stretches };
  const out: string[] = [];
  const proxy = proxyNote(job);
  if (proxy) out.push(proxy);
  for (const range of qc.black ?? []) out.push(translate("Black {from}–{to}", flawRange(range, fps)));
  for (const range of qc.frozen ?? []) out.push(translate("Frozen {from}–{to}", flawRange(range, fps)));
  if (typeof job.error === "string" && job.error) out.push(sentence(messageText(job.error)));
  return out;
}

// The file's name from the job: the end of its path, else its file.
export const madeFileName = (job: Json) => fileName(String(job.path || job.file || ""));
