// What the Adjust tab's dials read and send, free of React.
import { formats, translate } from "../../i18n/language";

// The dial reads Off from its bottom down; the engine takes a gain from −60
// dB, so Off is sent as −60, which the render hears as silence.
export const volumeFloor = -40;
export const silentGain = -60;

export const volumeShown = (gain: number | undefined) => Math.max(volumeFloor, gain ?? 0);
export const volumeSent = (value: number) => (value <= volumeFloor ? silentGain : value);

export function volumeText(value: number): string {
  if (value <= volumeFloor) return translate("Off");
  return `${value > 0 ? "+" : ""}${Math.round(value)} dB`;
}

export const percentText = (value: number) => `${Math.round(value * 100)}%`;

export function signedHundredths(value: number): string {
  const whole = Math.round(value * 100);
  return `${whole > 0 ? "+" : ""}${whole}`;
}

// Brightness is in stops, up to two either way: 1.12 reads +1.12.
export const stopsText = (value: number) => formats.signed(Math.round(value * 100) / 100, 2);

export const secondsText = (frames: number, rate: number) => `${formats.fixed(frames / rate, 1)} s`;

export const fadeMost = (rate: number) => Math.round(rate * 3);

export const speedText = (value: number) => `${formats.fixed(value, 2)}×`;

// The letters' height as a share of the picture's, to a tenth of a percent.
export const titleSizeText = (value: number) => `${formats.number(Math.round(value * 1000) / 10)}%`;

export function heightText(y: number): string {
  if (y < 0.34) return translate("Top");
  if (y > 0.66) return translate("Bottom");
  return translate("Middle");
}
