// What the project and timeline sheets offer and the rules they follow:
// the settings choices, the agent's level, and the changes each sheet sends.
import type { Json } from "../state/store";
import { translate } from "../i18n/language";
import type { Timeline } from "../lib/records";
import type { Frame } from "./frames";

export interface Choice {
  value: string;
  label: () => string;
}

export const proxyChoices: readonly Choice[] = [
  { value: "1280", label: () => translate("1280 on the long side") },
  { value: "1920", label: () => "1920" },
  { value: "2560", label: () => "2560" },
  { value: "3840", label: () => "3840" },
  { value: "16384", label: () => translate("Full size") },
];

export const colourSpaceChoices: readonly Choice[] = [
  { value: "rec709", label: () => translate("Rec. 709") },
  { value: "rec2100_pq", label: () => translate("Rec. 2100 PQ") },
  { value: "rec2100_hlg", label: () => translate("Rec. 2100 HLG") },
];

export const workingChoices: readonly Choice[] = [
  { value: "rec709", label: () => translate("Rec. 709, as shown") },
  { value: "acescct", label: () => translate("ACES (ACEScct)") },
];

export const askMeChoices: readonly Choice[] = [
  { value: "unsure", label: () => translate("When it is unsure") },
  { value: "start", label: () => translate("Only at the start") },
  { value: "never", label: () => translate("Never") },
];

export const autonomyLevels = ["plan", "edit", "all"] as const;
export type Autonomy = (typeof autonomyLevels)[number];

// A project made before the level existed reads it from its old access switch.
export function autonomyOf(project: Json | undefined): Autonomy {
  const level = project?.autonomy;
  if (autonomyLevels.includes(level as Autonomy)) return level as Autonomy;
  return project?.agent_access === "allow" ? "all" : "edit";
}

export function autonomyLabel(level: string): string {
  if (level === "plan") return translate("Plan first");
  if (level === "all") return translate("Just do it");
  return translate("Just edit");
}

export const autonomyChoices: readonly Choice[] = autonomyLevels.map((level) => ({ value: level, label: () => autonomyLabel(level) }));

export const options = (choices: readonly Choice[]) => choices.map((c) => ({ value: c.value, label: c.label() }));

const positive = (value: unknown, fallback: number) => (typeof value === "number" && value > 0 ? value : fallback);

// A missing or zero size or rate reads as HD at 24.
export function frameOf(record: Partial<Record<"w" | "h" | "fps", unknown>> | undefined): Frame {
  return { w: positive(record?.w, 1920), h: positive(record?.h, 1080), fps: positive(record?.fps, 24) };
}

const textOr = (value: unknown, fallback: string) => (typeof value === "string" && value !== "" ? value : fallback);

export interface ProjectForm extends Frame {
  name: string;
  proxy: number;
  autonomy: Autonomy;
  ask_me: string;
  colour_space: string;
  working: string;
}

export function projectForm(project: Json | undefined): ProjectForm {
  return {
    name: textOr(project?.name, ""),
    ...frameOf(project),
    proxy: positive(project?.proxy, 1280),
    autonomy: autonomyOf(project),
    ask_me: textOr(project?.ask_me, "unsure"),
    colour_space: textOr(project?.colour_space, "rec709"),
    working: textOr(project?.working, "rec709"),
  };
}

// The proxy size goes only when it changed, since a new size remakes
// every proxy of the project.
export function projectPatch(form: ProjectForm, project: Json | undefined): Json {
  const was = projectForm(project);
  const patch: Json = {
    name: form.name.trim() || was.name,
    w: form.w,
    h: form.h,
    fps: form.fps,
    autonomy: form.autonomy,
    ask_me: form.ask_me,
    colour_space: form.colour_space,
    working: form.working,
  };
  if (form.proxy !== was.proxy) patch.proxy = form.proxy;
  return patch;
}

export function timelineName(n: number): string {
  return translate("Timeline {n}", { n });
}

// The engine command that gives the timeline the chosen frame, or none
// when nothing differs.
export function timelineSet(tl: Timeline, frame: Frame): Json | undefined {
  const was = frameOf(tl);
  if (frame.w === was.w && frame.h === was.h && frame.fps === was.fps) return undefined;
  return { op: "timeline_set", width: frame.w, height: frame.h, fps: frame.fps };
}

export function timelineNote(tl: Partial<Timeline>, fps: number): string {
  if (fps !== frameOf(tl).fps && (tl.clips?.length ?? 0) > 0)
    return translate("Every clip keeps its place in time, its cuts on the nearest frame at the new rate.");
  return translate("Clips of another size fit inside the frame; place them in the Inspector.");
}
