// The built-in sound effects a clip's chain may hold, in the order the Add
// menu offers them, with each number field's label, range, default and unit.
import { translate } from "../i18n/language";
import type { AudioFX } from "../lib/records";

export type SoundEffectField = Exclude<keyof AudioFX, "kind">;

export interface SoundEffectParam {
  field: SoundEffectField;
  label: string;
  min: number;
  max: number;
  initial: number;
  unit?: string;
}

export const soundEffectNames = (): Record<string, string> => ({
  eq: translate("EQ band"),
  highpass: translate("High pass"),
  lowpass: translate("Low pass"),
  compressor: translate("Compressor"),
  limiter: translate("Limiter"),
  gate: translate("Gate"),
  deess: translate("De-esser"),
  reverb: translate("Reverb"),
  delay: translate("Delay"),
  pitch: translate("Pitch"),
  denoise: translate("Noise reduction"),
  normalize: translate("Normalize"),
});

const param = (field: SoundEffectField, label: string, min: number, max: number, initial: number, unit?: string): SoundEffectParam => ({
  field, label, min, max, initial, unit,
});

export function soundEffectParams(): Record<string, SoundEffectParam[]> {
  const hz = translate("Hz");
  return {
    eq: [param("freq", translate("Frequency"), 20, 20000, 1000, hz), param("gain", translate("Gain"), -24, 24, 0, "dB"), param("q", translate("Width"), 0.1, 10, 1)],
    highpass: [param("freq", translate("Frequency"), 20, 2000, 80, hz)],
    lowpass: [param("freq", translate("Frequency"), 500, 20000, 12000, hz)],
    compressor: [
      param("threshold", translate("Threshold"), -60, 0, -18, "dB"), param("ratio", translate("Ratio"), 1, 20, 3),
      param("attack", translate("Attack"), 1, 200, 20, "ms"), param("release", translate("Release"), 10, 1000, 200, "ms"),
      param("makeup", translate("Makeup"), 0, 24, 0, "dB"),
    ],
    limiter: [param("threshold", translate("Ceiling"), -30, 0, -1, "dB")],
    gate: [param("threshold", translate("Threshold"), -80, 0, -40, "dB"), param("ratio", translate("Ratio"), 1, 20, 4)],
    deess: [param("amount", translate("Amount"), 0, 1, 0.5)],
    reverb: [param("size", translate("Size"), 0, 1, 0.5), param("mix", translate("Mix"), 0, 1, 0.25)],
    delay: [param("ms", translate("Time"), 10, 2000, 300, "ms"), param("feedback", translate("Feedback"), 0, 0.9, 0.3), param("mix", translate("Mix"), 0, 1, 0.3)],
    pitch: [param("semitones", translate("Semitones"), -12, 12, 0)],
    denoise: [param("amount", translate("Amount"), 0, 1, 0.5)],
    normalize: [param("target", translate("Target"), -40, -6, -16, "LUFS")],
  };
}

// A new effect of the kind with every field at its default.
export function freshSoundEffect(kind: string): AudioFX {
  const effect: AudioFX = { kind };
  for (const p of soundEffectParams()[kind] ?? []) effect[p.field] = p.initial;
  return effect;
}
