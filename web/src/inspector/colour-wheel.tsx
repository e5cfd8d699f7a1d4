// A balance wheel: the dot's place is the three offsets' balance around
// their level, the slider under it the level.
import { useEffect, useRef, type KeyboardEvent, type PointerEvent, type ReactElement } from "react";
import { formats, translate } from "../i18n/language";
import { followPointer } from "./follow-pointer";
import css from "./colour-tools.module.css";

export type Triple = [number, number, number];

const root3 = Math.sqrt(3);

export const wheelLevel = (v: Triple) => (v[0] + v[1] + v[2]) / 3;

// The dot as fractions of the pad's radius, y growing downwards.
export function wheelPoint(v: Triple, reach: number): { x: number; y: number } {
  const level = wheelLevel(v);
  const [dr, dg, db] = v.map((c) => c - level);
  return { x: (db - dg) / root3 / reach, y: -dr / reach };
}

export function wheelPush(x: number, y: number): { push: number; hue: number } {
  const push = Math.round(Math.min(1, Math.hypot(x, y)) * 100);
  const hue = Math.round(((Math.atan2(x, -y) * 180) / Math.PI + 360) % 360);
  return { push, hue };
}

// The value at a point, kept on the rim, at the same level.
export function wheelFromPoint(x: number, y: number, level: number, reach: number): Triple {
  const far = Math.hypot(x, y);
  if (far > 1) {
    x /= far;
    y /= far;
  }
  return [level - y * reach, level + (y / 2 - (x * root3) / 2) * reach, level + (y / 2 + (x * root3) / 2) * reach];
}

export function wheelText(v: Triple, reach: number): string {
  const { x, y } = wheelPoint(v, reach);
  const { push, hue } = wheelPush(x, y);
  return push === 0 ? translate("Centered") : translate("{push}% toward {hue}°", { push, hue });
}

const keySteps: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

interface WheelProps {
  label: string;
  value: Triple;
  reach: number;
  onChange: (value: Triple) => void;
  onDone: () => void;
}

export function ColourWheel({ label, value, reach, onChange, onDone }: WheelProps): ReactElement {
  const pad = useRef<HTMLDivElement>(null);
  const level = wheelLevel(value);
  const { x, y } = wheelPoint(value, reach);
  const { push } = wheelPush(x, y);
  // The window listeners read the latest props.
  const now = useRef({ level, reach, onChange, onDone });
  now.current = { level, reach, onChange, onDone };
  const unlisten = useRef<() => void>(undefined);
  useEffect(() => () => unlisten.current?.(), []);

  const setAt = (clientX: number, clientY: number) => {
    const box = pad.current?.getBoundingClientRect();
    if (!box || box.width === 0 || box.height === 0) return;
    const px = ((clientX - box.left) / box.width) * 2 - 1;
    const py = ((clientY - box.top) / box.height) * 2 - 1;
    now.current.onChange(wheelFromPoint(px, py, now.current.level, now.current.reach));
  };

  const press = (e: PointerEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    pad.current?.focus();
    setAt(e.clientX, e.clientY);
    unlisten.current = followPointer(
      (m) => setAt(m.clientX, m.clientY),
      () => {
        unlisten.current = undefined;
        now.current.onDone();
      },
    );
  };

  const key = (e: KeyboardEvent) => {
    if (e.key === "Home") {
      e.preventDefault();
      onChange([level, level, level]);
      return;
    }
    const step = keySteps[e.key];
    if (!step) return;
    e.preventDefault();
    const by = e.shiftKey ? 0.2 : 0.05;
    onChange(wheelFromPoint(x + step[0] * by, y + step[1] * by, level, reach));
  };

  const setLevel = (to: number) => onChange(value.map((c) => c - level + to) as Triple);

  return (
    <div className={css.wheel}>
      <span>{label}</span>
      <div
        ref={pad}
        className={css.pad}
        role="slider"
        tabIndex={0}
        aria-label={label}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={push}
        aria-valuetext={wheelText(value, reach)}
        onPointerDown={press}
        onKeyDown={key}
        onDoubleClick={() => {
          onChange([0, 0, 0]);
          onDone();
        }}
      >
        <span className={css.dot} style={{ left: `${50 + 50 * x}%`, top: `${50 + 50 * y}%` }} />
      </div>
      <div className={css.level}>
        <input type="range" aria-label={translate("{label} level", { label })} min={-reach} max={reach} step={reach / 100} value={level}
          onChange={(e) => setLevel(Number(e.target.value))} />
        <output>{formats.signed(level, 2)}</output>
      </div>
    </div>
  );
}
