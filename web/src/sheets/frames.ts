// The frame sizes, rates and Lite frames that projects and timelines choose from.
import { formats, translate } from "../i18n/language";

export interface Frame {
  w: number;
  h: number;
  fps: number;
}

export interface FrameSize {
  label: string;
  width: number;
  height: number;
}

// Labels stay as source texts; `frameSizeLabel` translates all but the last.
export const frameSizes: readonly FrameSize[] = [
  { label: "UHD 3840 × 2160", width: 3840, height: 2160 },
  { label: "DCI 4K 4096 × 2160", width: 4096, height: 2160 },
  { label: "HD 1920 × 1080", width: 1920, height: 1080 },
  { label: "DCI 2K 2048 × 1080", width: 2048, height: 1080 },
  { label: "Scope UHD 3840 × 1608 (2.39:1)", width: 3840, height: 1608 },
  { label: "Scope HD 1920 × 804 (2.39:1)", width: 1920, height: 804 },
  { label: "DCI Scope 2048 × 858", width: 2048, height: 858 },
  { label: "Wide 1920 × 960 (2:1)", width: 1920, height: 960 },
  { label: "HD 1280 × 720", width: 1280, height: 720 },
  { label: "Vertical 1080 × 1920", width: 1080, height: 1920 },
  { label: "Portrait 1080 × 1350", width: 1080, height: 1350 },
  { label: "Square 1080 × 1080", width: 1080, height: 1080 },
  { label: "4:3 1440 × 1080", width: 1440, height: 1080 },
];

const frameSizeLabels: Record<string, () => string> = {
  "UHD 3840 × 2160": () => translate("UHD 3840 × 2160"),
  "DCI 4K 4096 × 2160": () => translate("DCI 4K 4096 × 2160"),
  "HD 1920 × 1080": () => translate("HD 1920 × 1080"),
  "DCI 2K 2048 × 1080": () => translate("DCI 2K 2048 × 1080"),
  "Scope UHD 3840 × 1608 (2.39:1)": () => translate("Scope UHD 3840 × 1608 (2.39:1)"),
  "Scope HD 1920 × 804 (2.39:1)": () => translate("Scope HD 1920 × 804 (2.39:1)"),
  "DCI Scope 2048 × 858": () => translate("DCI Scope 2048 × 858"),
  "Wide 1920 × 960 (2:1)": () => translate("Wide 1920 × 960 (2:1)"),
  "HD 1280 × 720": () => translate("HD 1280 × 720"),
  "Vertical 1080 × 1920": () => translate("Vertical 1080 × 1920"),
  "Portrait 1080 × 1350": () => translate("Portrait 1080 × 1350"),
  "Square 1080 × 1080": () => translate("Square 1080 × 1080"),
};

export function frameSizeLabel(size: FrameSize): string {
  return frameSizeLabels[size.label]?.() ?? size.label;
}

export const frameRates: readonly number[] = [23.976, 24, 25, 29.97, 30, 47.952, 48, 50, 59.94, 60];

export function rateLabel(rate: number): string {
  return `${formats.short(rate)} fps`;
}

// The listed rates, with the current one added when it is not among them.
export function rateChoices(current: number): number[] {
  return frameRates.includes(current) ? [...frameRates] : [...frameRates, current].sort((a, b) => a - b);
}

export type LiteFrameId = "vertical" | "square" | "wide";

export interface LiteFrame {
  id: LiteFrameId;
  label: () => string;
  line: () => string;
  width: number;
  height: number;
}

export const liteFrames: readonly LiteFrame[] = [
  { id: "vertical", label: () => translate("Vertical"), line: () => translate("Reels, TikTok, Shorts"), width: 1080, height: 1920 },
  { id: "square", label: () => translate("Square"), line: () => translate("Feed posts"), width: 1080, height: 1080 },
  { id: "wide", label: () => translate("Wide"), line: () => translate("YouTube"), width: 1920, height: 1080 },
];

export function sizeValue(width: number, height: number): string {
  return `${width}x${height}`;
}

export function presetOf(w: number, h: number): FrameSize | undefined {
  return frameSizes.find((s) => s.width === w && s.height === h);
}

// A typed dimension: its leading whole number, made even, when it lies
// between 16 and 16384; anything else is not a size.
export function readSize(text: string): number | undefined {
  const m = /^\s*[+-]?\d+/.exec(text);
  if (!m) return undefined;
  const n = parseInt(m[0], 10);
  if (n < 16 || n > 16384) return undefined;
  return n - (n % 2);
}
