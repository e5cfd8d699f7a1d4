// A dial that shows a change over the picture while it moves and sends it
// once on release; a refused change snaps it back.
import { useEffect, useRef, useState, type ReactElement } from "react";
import { Slider } from "../../kit/choices";
import { preview } from "../../state/store";
import { runEdit, type Command } from "../../edits/edit-wrapper";
import css from "./add-panel.module.css";

// The preview comes off once the edit is answered, whether it landed or not.
export async function commitClipChange(command: Command): Promise<void> {
  try {
    await runEdit([command]);
  } finally {
    preview();
  }
}

interface PreviewDialProps {
  label: string;
  min: number;
  max: number;
  step: number;
  value: number;
  format: (value: number) => string;
  preview?: (value: number) => void;
  commit: (value: number) => unknown;
}

export function PreviewDial({ label, min, max, step, value, format, preview: show, commit }: PreviewDialProps): ReactElement {
  const [working, setWorking] = useState(value);
  const stored = useRef(value);
  stored.current = value;
  useEffect(() => setWorking(value), [value]);

  const release = () => {
    if (working === value) return;
    const began = value;
    void Promise.resolve()
      .then(() => commit(working))
      .catch(() => undefined)
      .finally(() => {
        if (stored.current === began) setWorking(began);
      });
  };
  return (
    <div className={css.dial} onPointerUp={release} onKeyUp={release}>
      <Slider
        label={label}
        min={min}
        max={max}
        step={step}
        value={working}
        format={format}
        change={(next) => {
          setWorking(next);
          show?.(next);
        }}
      />
    </div>
  );
}
