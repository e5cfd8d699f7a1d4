// Plug-ins of other makers on a clip: picture plug-ins on a picture clip,
// sound plug-ins on a sound clip. The backend changes the chain; sliders are
// held here until a release inside the section sends them.
import { useRef, useState, type ReactElement } from "react";
import { formats, translate } from "../i18n/language";
import { Checkbox, Slider } from "../kit/choices";
import { Button } from "../kit/controls";
import { Menu } from "../kit/menu";
import { Select } from "../kit/select";
import type { Clip, PluginFX } from "../lib/records";
import { runPanelOp } from "./panel-op";
import { usePluginList, type PluginInfo, type PluginParam } from "./plugin-list";
import { Section } from "./section-frame";
import css from "./inspector.module.css";
import tools from "./colour-tools.module.css";

type Values = Record<string, unknown>;

export const vectorAxes: Record<string, string[]> = {
  rgb: ["R", "G", "B"],
  rgba: ["R", "G", "B", "A"],
  xy: ["X", "Y"],
  xyz: ["X", "Y", "Z"],
};

const numberOr = (value: unknown, fallback: number) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);

// The place of a choice: a stored place, or a name found among the choices;
// the first choice otherwise.
export function choicePlace(value: unknown, choices: string[]): number {
  if (typeof value === "number") {
    const place = Math.trunc(value);
    return place >= 0 && place < choices.length ? place : 0;
  }
  return Math.max(0, typeof value === "string" ? choices.indexOf(value) : -1);
}

// A slider's reach: the bound at `at` of each list, else the kind's own.
function reach(param: PluginParam, at: number, top: number): [number, number] {
  return [numberOr(param.min?.[at], 0), numberOr(param.max?.[at], top)];
}

interface ParamProps {
  param: PluginParam;
  value: unknown;
  hold: (value: unknown) => void;
  now: (value: unknown) => void;
}

function ParamControl({ param, value, hold, now }: ParamProps): ReactElement | null {
  const { kind, label } = param;
  if (kind === "bool") return <Checkbox variant="toggle" label={label} checked={Boolean(value)} change={(on) => now(on)} />;
  if (kind === "choice") {
    const choices = param.choices ?? [];
    return (
      <div className={css.row}>
        <span>{label}</span>
        <Select label={label} value={String(choicePlace(value, choices))} options={choices.map((c, at) => ({ value: String(at), label: c }))}
          change={(at) => now(Number(at))} />
      </div>
    );
  }
  if (kind === "number" || kind === "int") {
    const whole = kind === "int";
    const [lo, hi] = reach(param, 0, whole ? 100 : 1);
    return (
      <Slider label={label} min={lo} max={hi} step={whole ? 1 : (hi - lo) / 200} value={numberOr(value, lo)}
        format={(v) => formats.fixed(v, whole ? 0 : 2)} change={hold} />
    );
  }
  const axes = vectorAxes[kind];
  if (!axes) return null;
  const list = Array.isArray(value) ? axes.map((_, at) => numberOr(value[at], 0)) : axes.map(() => 0);
  return (
    <>
      {axes.map((axis, at) => {
        const [lo, hi] = reach(param, at, 1);
        return (
          <Slider key={axis} label={`${label} ${axis}`} min={lo} max={hi} step={(hi - lo) / 200} value={list[at]}
            format={(v) => formats.fixed(v, 2)} change={(v) => hold(list.map((old, i) => (i === at ? v : old)))} />
        );
      })}
    </>
  );
}

// "Group / Name", the id for a nameless one, the name alone without a group.
function addLabel(plugin: PluginInfo): string {
  const name = plugin.name || plugin.id;
  return plugin.group ? `${plugin.group} / ${name}` : name;
}

interface Pending {
  key: string;
  values: Record<string, Values>;
}

export function PluginsSection({ clip, sound }: { clip: Clip; sound: boolean }): ReactElement | null {
  const { list, lookAgain } = usePluginList(sound);
  const chain: PluginFX[] = (sound ? clip.sound_plugins : clip.ofx) ?? [];
  const key = `${clip.id}\n${JSON.stringify(chain)}`;
  const [state, setState] = useState<Pending>({ key, values: {} });
  // A change of the clip or its chain drops what was held.
  const pending = state.key === key ? state : { key, values: {} };
  if (state.key !== key) setState(pending);
  const latest = useRef(pending);
  latest.current = pending;
  // A plug-in whose values are on their way is not sent twice.
  const sending = useRef(new Set<string>());

  if (list === null || (list.length === 0 && chain.length === 0)) return null;
  const op = sound ? "audio.plugin" : "effect.ofx";
  const changeFailed = translate("The plug-in could not be changed");
  const run = (plugin: string, args: Values, failure: string) => runPanelOp(op, { clip: clip.id, plugin, ...args }, failure);

  const hold = (plugin: string, name: string, value: unknown) => {
    const held = latest.current;
    const next = { key: held.key, values: { ...held.values, [plugin]: { ...held.values[plugin], [name]: value } } };
    latest.current = next;
    setState(next);
  };
  // What was sent is dropped once taken, unless it moved again meanwhile.
  const taken = (plugin: string, sent: Values) => {
    const held = latest.current;
    if (held.key !== key || !held.values[plugin]) return;
    const left = Object.fromEntries(Object.entries(held.values[plugin]).filter(([name, v]) => sent[name] !== v));
    const { [plugin]: _, ...others } = held.values;
    const next = { key, values: Object.keys(left).length ? { ...others, [plugin]: left } : others };
    latest.current = next;
    setState(next);
  };
  const commit = () => {
    for (const [plugin, params] of Object.entries(latest.current.values)) {
      if (Object.keys(params).length === 0 || sending.current.has(plugin)) continue;
      sending.current.add(plugin);
      void run(plugin, { params }, changeFailed).then((done) => {
        sending.current.delete(plugin);
        if (done) taken(plugin, params);
      });
    }
  };

  const byId = new Map(list.map((p) => [p.id, p]));
  const onClip = new Set(chain.map((e) => e.plugin));
  const addable = list.filter((p) => !p.error && !onClip.has(p.id));
  return (
    <Section title={translate("Plug-ins")} commit={commit}>
      {chain.map((entry) => {
        const listed = byId.get(entry.plugin);
        const name = listed?.name || entry.plugin;
        const held = pending.values[entry.plugin] ?? {};
        const shown = (param: PluginParam) =>
          [held[param.name], entry.params?.[param.name], param.default].find((v) => v !== undefined);
        return (
          <div key={entry.plugin} className={`${tools.card} ${entry.off ? tools.offCard : ""}`} role="group" aria-label={name}>
            <div className={tools.nodeRow}>
              <strong className={tools.grow}>{name}</strong>
              <Checkbox variant="toggle" label={translate("On")} checked={!entry.off}
                change={(on) => void run(entry.plugin, { off: !on }, changeFailed)} />
              <Button size="sm" variant="quiet" onClick={() => void run(entry.plugin, { remove: true }, translate("The plug-in could not be taken off"))}>
                {translate("Remove")}
              </Button>
            </div>
            {!listed || listed.error ? (
              <p className={tools.quiet}>{listed?.error ?? translate("Not on this machine: install it to render this clip")}</p>
            ) : (
              listed.params.map((param) => (
                <ParamControl key={param.name} param={param} value={shown(param)}
                  hold={(v) => hold(entry.plugin, param.name, v)}
                  now={(v) => void run(entry.plugin, { params: { [param.name]: v } }, changeFailed)} />
              ))
            )}
          </div>
        );
      })}
      <div className={css.acts}>
        <Menu items={addable.map((p) => ({ label: addLabel(p), select: () => void run(p.id, { params: {} }, translate("The plug-in could not be added")) }))}
          trigger={<Button size="sm" disabled={addable.length === 0}>{translate("Add a plug-in")}</Button>} />
        <Button size="sm" variant="quiet" onClick={lookAgain}>
          {translate("Look again")}
        </Button>
      </div>
    </Section>
  );
}
