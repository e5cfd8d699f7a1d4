// Text and colour controls that edit a working value and commit it when
// the artist leaves the control.
import { useId, useState, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { Button, TextField } from "../kit/controls";
import { classList } from "../kit/small";
import css from "./motion.module.css";

// A working copy of a value, started afresh whenever the value changes.
export function useWorking<T>(value: T): [T, (next: T) => void] {
  const [work, setWork] = useState({ from: value, now: value });
  if (!Object.is(work.from, value)) setWork({ from: value, now: value });
  const shown = Object.is(work.from, value) ? work.now : value;
  return [shown, (now: T) => setWork({ from: value, now })];
}

interface TextParamProps {
  label: string;
  value: string;
  multiline?: boolean;
  onCommit: (value: string) => void;
}

export function TextParam({ label, value, multiline, onCommit }: TextParamProps): ReactElement {
  const id = useId();
  const [text, setText] = useWorking(value);
  const commit = () => {
    if (text !== value) onCommit(text);
  };
  return (
    <div
      className={classList(css.row, multiline && css.top)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key !== "Enter" || e.nativeEvent.isComposing) return;
        if (!multiline) commit();
        else if (e.ctrlKey || e.metaKey) {
          e.preventDefault();
          commit();
        }
      }}
    >
      <TextField id={id} label={label} value={text} multiline={multiline} rows={3} change={setText} />
    </div>
  );
}

interface ColourParamProps {
  label: string;
  value: string;
  clear?: boolean;
  onCommit: (value: string) => void;
}

export function ColourParam({ label, value, clear, onCommit }: ColourParamProps): ReactElement {
  const [colour, setColour] = useWorking(value);
  return (
    <div className={css.row}>
      <span>{label}</span>
      <div className={css.colour}>
        <span className={classList(css.swatch, !colour && css.none)} style={colour ? { background: colour } : undefined}>
          <input
            type="color"
            aria-label={label}
            value={colour || "#000000"}
            onChange={(e) => setColour(e.target.value)}
            // Only a colour picked here is written: leaving an empty one
            // untouched must not store the picker's black.
            onBlur={() => colour !== value && onCommit(colour)}
          />
        </span>
        <span className={css.hex}>{colour || translate("None")}</span>
        {clear && colour !== "" && (
          <Button size="sm" variant="quiet" className={css.reset} onClick={() => {
            setColour("");
            onCommit("");
          }}>
            {translate("Clear")}
          </Button>
        )}
      </div>
    </div>
  );
}
