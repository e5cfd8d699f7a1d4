// Small helpers shared by the controls.

export function classList(...values: unknown[]): string {
  return values.filter(Boolean).join(" ");
}

export function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

export function absoluteAddress(address: string): string {
  try {
    return new URL(address, document.baseURI).href;
  } catch {
    return address;
  }
}

const ltrMark = "\u200e";

// Keeps paths and codes in reading order inside translated sentences.
export function leftToRight(text: string): string {
  return ltrMark + text + ltrMark;
}

export function reducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

export function motionDuration(ms: number): number {
  return reducedMotion() ? 0 : ms;
}
