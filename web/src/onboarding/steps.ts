// The onboarding's steps, its frames and rates, and where each step leads.
import { formats, translate } from "../i18n/language";
import type { Json } from "../state/store";

export type Step = "mode" | "agent" | "signin" | "project" | "milestones" | "done";
export type Mode = "lite" | "pro";

const counted: Step[] = ["mode", "agent", "project"];

// "Step n of 3" on counted steps; sign-in counts as the agent step.
export function stepCounter(step: Step): { n: number; total: number } | undefined {
  const at = counted.indexOf(step === "signin" ? "agent" : step);
  return at < 0 ? undefined : { n: at + 1, total: counted.length };
}

export function backOf(step: Step, own: boolean): Step | undefined {
  if (step === "agent") return own ? undefined : "mode";
  if (step === "signin" || step === "project") return "agent";
  return undefined;
}

export interface OnboardingFrame {
  id: string;
  label: string;
  line: string;
  w: number;
  h: number;
}

export function framesOf(mode: Mode): OnboardingFrame[] {
  if (mode === "pro") {
    return [
      { id: "hd", label: translate("HD"), line: "1920 × 1080", w: 1920, h: 1080 },
      { id: "uhd", label: translate("UHD"), line: "3840 × 2160", w: 3840, h: 2160 },
      { id: "vertical", label: translate("Vertical"), line: "1080 × 1920", w: 1080, h: 1920 },
    ];
  }
  return [
    { id: "vertical", label: translate("Vertical"), line: translate("Reels, TikTok, Shorts"), w: 1080, h: 1920 },
    { id: "square", label: translate("Square"), line: translate("Feed posts"), w: 1080, h: 1080 },
    { id: "wide", label: translate("Wide"), line: translate("YouTube"), w: 1920, h: 1080 },
  ];
}

export function rateLabel(fps: number): string {
  return `${formats.number(fps, { maximumFractionDigits: 3 })} fps`;
}

// After the project: the milestones question, unless the studio forced the
// answer or it was asked before.
export function afterProject(privacy: Json | undefined): Step | "finish" {
  if (privacy && (privacy.forced === true || privacy.milestones_asked === true)) return "finish";
  return "milestones";
}
