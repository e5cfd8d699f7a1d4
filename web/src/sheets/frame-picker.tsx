// The frame size and rate rows shared by the project and timeline sheets.
import { useEffect, useState, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { Select } from "../kit/select";
import { SheetRow } from "../kit/sheet";
import { frameSizeLabel, frameSizes, presetOf, rateChoices, rateLabel, readSize, sizeValue, type Frame } from "./frames";

const custom = "custom";

// Keeps the text as typed; reports only a usable size, so a bad entry
// leaves the frame at its last good size.
export function SizeField({ label, value, onValue }: { label: string; value: number; onValue: (n: number) => void }): ReactElement {
  const [text, setText] = useState(String(value));
  useEffect(() => setText(String(value)), [value]);
  return (
    <input
      className="field-input"
      type="text"
      inputMode="numeric"
      aria-label={label}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        const n = readSize(e.target.value);
        if (n !== undefined) onValue(n);
      }}
    />
  );
}

interface FramePickerProps extends Frame {
  onChange: (frame: Frame) => void;
}

export function FramePicker({ w, h, fps, onChange }: FramePickerProps): ReactElement {
  const [other, setOther] = useState(() => presetOf(w, h) === undefined);
  const sizes = [
    ...frameSizes.map((s) => ({ value: sizeValue(s.width, s.height), label: frameSizeLabel(s) })),
    { value: custom, label: translate("Other size…") },
  ];
  const choose = (value: string) => {
    if (value === custom) return setOther(true);
    const preset = frameSizes.find((s) => sizeValue(s.width, s.height) === value);
    if (!preset) return;
    setOther(false);
    onChange({ w: preset.width, h: preset.height, fps });
  };
  return (
    <>
      <SheetRow label={translate("Frame")}>
        <Select label={translate("Frame size")} value={other ? custom : sizeValue(w, h)} options={sizes} change={choose} />
      </SheetRow>
      {other && (
        <SheetRow label="">
          <SizeField label={translate("Width")} value={w} onValue={(n) => onChange({ w: n, h, fps })} />
          <span aria-hidden> × </span>
          <SizeField label={translate("Height")} value={h} onValue={(n) => onChange({ w, h: n, fps })} />
        </SheetRow>
      )}
      <SheetRow label={translate("Rate")}>
        <Select
          label={translate("Frame rate")}
          value={String(fps)}
          options={rateChoices(fps).map((r) => ({ value: String(r), label: rateLabel(r) }))}
          change={(v) => onChange({ w, h, fps: Number(v) })}
        />
      </SheetRow>
    </>
  );
}
