// The controls of a motion clip's parameters, by the type the composition
// declares for each.
import type { ReactElement } from "react";
import { setMotion } from "../edits/motion-edits";
import { motionParamList, motionParamValue, useMotionSource, type ParamDecl } from "../edits/motion-library";
import { Checkbox } from "../kit/choices";
import { Select } from "../kit/select";
import type { Clip } from "../lib/records";
import { NumberParam } from "./number-param";
import { ColourParam, TextParam } from "./param-fields";
import css from "./motion.module.css";

const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

export function paramLabel(name: string, p: ParamDecl): string {
  return p.label || capital(name.replace(/[_-]+/g, " "));
}

const textOf = (value: unknown) => (value === undefined || value === null ? "" : String(value));

export function MotionParam({ c, name, p, pro }: { c: Clip; name: string; p: ParamDecl; pro?: boolean }): ReactElement {
  const value = motionParamValue(c, name, p);
  const label = paramLabel(name, p);
  const commit = (v: unknown) => void setMotion(c, { params: { [name]: v } });
  const options: unknown[] = p.options ?? [];
  switch (p.type) {
    case "number":
      return <NumberParam c={c} name={name} p={p} label={label} pro={pro} />;
    case "bool":
      return <Checkbox variant="toggle" label={label} checked={Boolean(value)} change={commit} />;
    case "enum":
      return (
        <div className={css.row}>
          <span>{label}</span>
          <Select label={label} value={textOf(value)} options={options.map((o) => ({ value: String(o), label: capital(String(o)) }))}
            change={(v) => commit(options.find((o) => String(o) === v) ?? v)} />
        </div>
      );
    case "color":
      return <ColourParam label={label} value={textOf(value)} clear={p.default === ""} onCommit={commit} />;
    case "text":
      return <TextParam label={label} value={textOf(value)} multiline onCommit={commit} />;
    default:
      return <TextParam label={label} value={textOf(value)} onCommit={commit} />;
  }
}

export function MotionParams({ c, pro }: { c: Clip; pro?: boolean }): ReactElement | null {
  const source = useMotionSource(c.motion?.name);
  if (!c.motion || !source) return null;
  if (source.schema_error) return <p className={css.note}>{source.schema_error}</p>;
  const pairs = motionParamList(source);
  if (pairs.length === 0) return null;
  return (
    <div className={css.params}>
      {pairs.map(([name, p]) => (
        <MotionParam key={name} c={c} name={name} p={p} pro={pro} />
      ))}
    </div>
  );
}
