// A sound clip's pan, its channel routing and its chain of built-in sound
// effects. Nothing previews: the working pan and chain are sent whole on a
// pointer release inside the section, adding or removing an effect and
// choosing a route at once.
import { useCallback, useRef, useState, type ReactElement } from "react";
import { runEdit } from "../edits/edit-wrapper";
import { formats, translate } from "../i18n/language";
import { Slider } from "../kit/choices";
import { Button } from "../kit/controls";
import { Select } from "../kit/select";
import type { AudioFX, Clip } from "../lib/records";
import { Section } from "./section-frame";
import { freshSoundEffect, soundEffectNames, soundEffectParams, type SoundEffectParam } from "./sound-effects";
import css from "./inspector.module.css";

const routes = (): Array<{ route: number[]; label: string }> => [
  { route: [], label: translate("As they are") },
  { route: [0, 0], label: translate("Left on both") },
  { route: [1, 1], label: translate("Right on both") },
  { route: [1, 0], label: translate("Swapped") },
];

// "Center", else "L 35" or "R 35".
export function panText(pan: number): string {
  const pct = Math.round(Math.abs(pan) * 100);
  if (pct === 0) return translate("Center");
  return pan < 0 ? translate("L {n}", { n: pct }) : translate("R {n}", { n: pct });
}

function paramText(p: SoundEffectParam, value: number): string {
  return formats.fixed(value, p.max - p.min > 100 ? 0 : 2);
}

interface ListProps {
  list: AudioFX[];
  onChange: (list: AudioFX[], now: boolean) => void;
}

export function SoundEffectList({ list, onChange }: ListProps): ReactElement {
  const names = soundEffectNames();
  const params = soundEffectParams();
  const nameOf = (kind: string) => names[kind] ?? kind;
  return (
    <>
      {list.map((effect, at) => (
        <div key={at} className={css.sec} role="group" aria-label={nameOf(effect.kind)}>
          <div className={css.secHead}>
            <span>{nameOf(effect.kind)}</span>
            <Button size="sm" variant="quiet" aria-label={translate("Remove {name}", { name: nameOf(effect.kind) })}
              onClick={() => onChange(list.filter((_, i) => i !== at), true)}>
              {translate("Remove")}
            </Button>
          </div>
          {(params[effect.kind] ?? []).map((p) => (
            <Slider key={p.field} label={p.label} min={p.min} max={p.max} step={(p.max - p.min) / 200}
              value={effect[p.field] ?? p.initial} unit={p.unit} format={(v) => paramText(p, v)}
              change={(v) => onChange(list.map((e, i) => (i === at ? { ...e, [p.field]: v } : e)), false)} />
          ))}
        </div>
      ))}
      <div className={css.row}>
        <span>{translate("Add")}</span>
        <Select label={translate("Add a sound effect")} value=""
          options={[{ value: "", label: translate("Choose…") }, ...Object.entries(names).map(([kind, label]) => ({ value: kind, label }))]}
          change={(kind) => kind && onChange([...list, freshSoundEffect(kind)], true)} />
      </div>
    </>
  );
}

interface WorkingSound {
  key: string;
  afx: AudioFX[];
  pan: number;
}

const sameRoute = (a: number[], b: number[]) => a.length === b.length && a.every((v, i) => v === b[i]);

export function SoundSection({ clip }: { clip: Clip }): ReactElement {
  const stored = clip.afx ?? [];
  const storedPan = clip.pan ?? 0;
  const key = `${clip.id}\n${JSON.stringify(stored)}\n${storedPan}`;
  const [state, setState] = useState<WorkingSound>({ key, afx: stored, pan: storedPan });
  // A change of the clip from anywhere replaces what was being worked on.
  const working = state.key === key ? state : { key, afx: stored, pan: storedPan };
  if (state.key !== key) setState(working);
  const latest = useRef(working);
  latest.current = working;

  const send = useCallback((values: WorkingSound) => {
    void runEdit([{ op: "set", clip: clip.id, afx: values.afx, pan: values.pan }]);
  }, [clip.id]);
  const update = (values: Partial<WorkingSound>, now = false) => {
    const next = { ...latest.current, ...values };
    latest.current = next;
    setState(next);
    if (now) send(next);
  };

  const route = clip.route ?? [];
  const choices = routes();
  const chosen = choices.findIndex((r) => sameRoute(r.route, route));
  return (
    <Section title={translate("Sound")} commit={() => send(latest.current)}>
      <Slider label={translate("Pan")} min={-1} max={1} step={0.01} value={working.pan} format={panText} change={(pan) => update({ pan })} />
      <div className={css.row}>
        <span>{translate("Channels")}</span>
        <Select label={translate("Channels")} value={chosen < 0 ? undefined : String(chosen)}
          options={choices.map((r, at) => ({ value: String(at), label: r.label }))}
          change={(at) => void runEdit([{ op: "set", clip: clip.id, route: choices[Number(at)].route }])} />
      </div>
      <SoundEffectList list={working.afx} onChange={(afx, now) => update({ afx }, now)} />
    </Section>
  );
}
