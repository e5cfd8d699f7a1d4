// Checkbox, toggle, choice cards and slider.
import { useId, useRef, useState, type KeyboardEvent, type ReactElement, type ReactNode } from "react";
import { withTip, type TipProps } from "./controls";
import { classList } from "./small";

interface CheckboxProps extends TipProps {
  label: ReactNode;
  checked: boolean;
  change: (checked: boolean) => void;
  note?: ReactNode;
  meta?: string;
  disabled?: boolean;
  variant?: "box" | "toggle";
}

export function Checkbox({ label, checked, change, note, meta, disabled, variant = "box", ...tip }: CheckboxProps): ReactElement {
  if (variant === "toggle") {
    const toggle = (
      <button type="button" className="toggle" aria-pressed={checked} disabled={disabled} onClick={() => change(!checked)}>
        <span className="toggle-square" aria-hidden />
        {label}
      </button>
    );
    return withTip(toggle, tip);
  }
  const row = (
    <label className={classList("check-row", disabled && "disabled")}>
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => change(e.target.checked)} />
      <span className="check-text">
        <span>{label}</span>
        {note && <span className="check-note">{note}</span>}
      </span>
      {meta && <span className="check-meta">{meta}</span>}
    </label>
  );
  return withTip(row, tip);
}

export interface ChoiceOption<T extends string> {
  value: T;
  label: ReactNode;
  art?: ReactNode;
  tag?: ReactNode;
  what?: ReactNode;
}

interface ChoiceCardsProps<T extends string> {
  label: string;
  value: T | undefined;
  options: ChoiceOption<T>[];
  change: (value: T) => void;
  size?: "large";
}

export function ChoiceCards<T extends string>({ label, value, options, change, size }: ChoiceCardsProps<T>): ReactElement {
  const cards = useRef<Array<HTMLButtonElement | null>>([]);
  const chosen = Math.max(0, options.findIndex((o) => o.value === value));
  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>, at: number) => {
    const step = e.key === "ArrowRight" || e.key === "ArrowDown" ? 1 : e.key === "ArrowLeft" || e.key === "ArrowUp" ? -1 : 0;
    if (!step) return;
    e.preventDefault();
    cards.current[(at + step + options.length) % options.length]?.focus();
  };
  return (
    <div role="group" aria-label={label} className="choice-cards" data-size={size} style={{ gridTemplateColumns: `repeat(${options.length}, 1fr)` }}>
      {options.map((o, at) => (
        <button
          key={o.value}
          ref={(el) => {
            cards.current[at] = el;
          }}
          type="button"
          className="choice-card"
          aria-pressed={o.value === value}
          tabIndex={at === chosen ? 0 : -1}
          onKeyDown={(e) => onKeyDown(e, at)}
          onClick={() => change(o.value)}
        >
          {o.art && <span className="choice-art">{o.art}</span>}
          {o.tag && <span className="choice-tag">{o.tag}</span>}
          <span className="choice-name">
            {o.label}
            <span className="choice-tick" aria-hidden />
          </span>
          {o.what && <span className="choice-what">{o.what}</span>}
        </button>
      ))}
    </div>
  );
}

interface SliderProps {
  label?: ReactNode;
  ariaLabel?: string;
  min: number;
  max: number;
  step?: number;
  value?: number;
  initial?: number;
  change?: (value: number) => void;
  unit?: string;
  format?: (value: number) => string;
}

export function Slider({ label, ariaLabel, min, max, step = 1, value, initial, change, unit, format }: SliderProps): ReactElement {
  const id = useId();
  const [own, setOwn] = useState(initial ?? min);
  const shown = value ?? own;
  const text = (format ? format(shown) : String(shown)) + (unit ? ` ${unit}` : "");
  return (
    <div className="slider">
      <div className="slider-in">
      {label && <label htmlFor={id}>{label}</label>}
      <output htmlFor={id}>{text}</output>
      <input
        id={id}
        type="range"
        aria-label={ariaLabel}
        min={min}
        max={max}
        step={step}
        value={shown}
        onChange={(e) => {
          const next = Number(e.target.value);
          setOwn(next);
          change?.(next);
        }}
      />
      </div>
    </div>
  );
}
