// The artist's motion graphic edits: a clip's motion record changed, a
// starter made into a clip, a saved template laid down over the selection.
import { translate } from "../i18n/language";
import { notifyFailure, notifyRefused } from "../kit/notices";
import type { Clip, Timeline } from "../lib/records";
import { clipById } from "../lib/timeline";
import { readNow, type Json } from "../state/store";
import { setView, viewNow } from "../view/view";
import { runNamedOp } from "./catalog";
import type { SavedTemplate } from "./motion-library";
import { sendEdit } from "./send-edit";

export type MotionPatch = Partial<Pick<NonNullable<Clip["motion"]>, "params" | "keys" | "inputs" | "size" | "aspect" | "seed">>;

export async function setMotion(clip: Clip, patch: MotionPatch): Promise<boolean> {
  const fallback = translate("That change could not be made");
  try {
    const answer = await sendEdit([{ op: "motion.set", clip: clip.id, ...patch }], translate("Motion"));
    if (answer.status === "ok") return true;
    notifyRefused(fallback, answer.error);
  } catch (error) {
    notifyFailure(error, fallback);
  }
  return false;
}

// The new clip's id, selected; null when the op failed.
export async function createMotion(template: string, at: number, track?: string): Promise<string | null> {
  const result = await runNamedOp("motion.create", { template, at, ...(track ? { track } : {}) });
  const clip = result?.clip;
  if (typeof clip !== "string") return null;
  setView({ sel: [clip], edge: undefined });
  return clip;
}

// The selected picture clips, earliest first, fill the template's media
// slots in order; surplus clips are left out, unfilled slots keep theirs.
export function templateValues(template: SavedTemplate, tl: Timeline | undefined, sel: readonly string[]): Record<string, string> {
  const picked = tl
    ? sel.map((id) => clipById(tl, id)).filter((c): c is Clip => Boolean(c && c.src && !c.title && !c.motion))
    : [];
  picked.sort((a, b) => a.at - b.at || (a.track < b.track ? -1 : a.track > b.track ? 1 : 0));
  const slots = (template.slots ?? []).filter((s) => s.type === "media");
  const values: Record<string, string> = {};
  slots.forEach((slot, i) => {
    if (i < picked.length) values[slot.name] = picked[i].src;
  });
  return values;
}

export async function applyTemplate(template: SavedTemplate, at: number): Promise<boolean> {
  const values = templateValues(template, readNow().tl, viewNow().sel);
  const result = await runNamedOp("template.apply", { name: template.name, at, values } as Json);
  if (!result) return false;
  const clips = result.clips;
  if (Array.isArray(clips) && clips.length > 0) setView({ sel: clips.filter((c): c is string => typeof c === "string"), edge: undefined });
  return true;
}
