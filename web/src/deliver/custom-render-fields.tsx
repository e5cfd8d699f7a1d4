// The custom delivery fields laid over the chosen format: each row edits one
// field of the `deliver` record; an emptied field leaves the record.
import { useId, type ReactElement, type ReactNode } from "react";
import { translate } from "../i18n/language";
import { Checkbox } from "../kit/choices";
import { Fault } from "../kit/controls";
import { Select } from "../kit/select";
import { bitrateOk, type Deliver } from "./render-target";
import css from "./deliver.module.css";

type Options = Array<[string, string]>;

const sequenceOptions = (): Options => [
  ["", translate("No, a movie")], ["png", "PNG"], ["tiff", "TIFF"], ["exr", "OpenEXR"], ["dpx", "DPX"], ["jpg", "JPEG"],
];
const containerOptions = (): Options => [["mp4", "MP4"], ["mov", "QuickTime"], ["mkv", "Matroska"], ["mxf", "MXF"], ["webm", "WebM"]];
export const codecOptions: Options = [
  ["h264", "H.264"], ["hevc", "H.265"], ["av1", "AV1"], ["vp9", "VP9"], ["prores", "ProRes"], ["dnxhr", "DNxHR"], ["ffv1", "FFV1"],
];
export const profileOptions: Record<string, Options> = {
  prores: [["proxy", "Proxy"], ["lt", "LT"], ["standard", "422"], ["hq", "HQ"], ["4444", "4444"], ["4444xq", "4444 XQ"]],
  dnxhr: [["lb", "LB"], ["sq", "SQ"], ["hq", "HQ"], ["hqx", "HQX"], ["444", "444"]],
};
const pixOptions = (): Options => [
  ["", translate("As the codec likes")], ["yuv420p", translate("4:2:0 8-bit")], ["yuv420p10le", translate("4:2:0 10-bit")],
  ["yuv422p10le", translate("4:2:2 10-bit")], ["yuv444p10le", translate("4:4:4 10-bit")], ["yuv444p12le", translate("4:4:4 12-bit")],
];
const audioOptions = (): Options => [
  ["", translate("As the format has it")], ["aac", "AAC"], ["pcm16", translate("PCM 16-bit")], ["pcm24", translate("PCM 24-bit")],
  ["flac", "FLAC"], ["mp3", "MP3"], ["opus", "Opus"], ["none", translate("None")],
];
const hdrOptions = (): Options => [["", translate("SDR Rec.709")], ["pq", translate("PQ Rec.2020")], ["hlg", translate("HLG Rec.2020")]];
const crfCodecs = new Set(["h264", "hevc", "av1", "vp9"]);

interface FieldsProps {
  value: Deliver;
  change: (next: Deliver) => void;
}

function without(record: Deliver, field: string): Deliver {
  const { [field]: _, ...rest } = record;
  return rest;
}

function Row({ label, children }: { label: string; children: (id: string) => ReactNode }): ReactElement {
  const id = useId();
  return (
    <div className={css.customRow}>
      <label htmlFor={id}>{label}</label>
      {children(id)}
    </div>
  );
}

export function CustomRenderFields({ value, change }: FieldsProps): ReactElement {
  const set = (field: string, next: string | number | boolean | undefined) =>
    change(next === undefined || next === "" ? without(value, field) : { ...value, [field]: next });

  const choice = (label: string, field: string, options: Options) => (
    <div className={css.customRow}>
      <span>{label}</span>
      <Select
        label={label}
        value={String(value[field] ?? "")}
        options={options.map(([v, l]) => ({ value: v, label: l }))}
        change={(next) => set(field, next)}
      />
    </div>
  );
  const number = (label: string, field: string, placeholder: string) => (
    <Row label={label}>
      {(id) => (
        <input
          id={id}
          className="field-input"
          inputMode="decimal"
          placeholder={placeholder}
          defaultValue={value[field] === undefined ? "" : String(value[field])}
          onChange={(e) => {
            const text = e.target.value.trim();
            const n = Number(text);
            set(field, text === "" || !Number.isFinite(n) ? undefined : n);
          }}
        />
      )}
    </Row>
  );
  const codec = String(value.codec ?? "");
  return (
    <div className={css.custom}>
      {choice(translate("Image sequence"), "sequence", sequenceOptions())}
      {!value.sequence && choice(translate("Container"), "container", containerOptions())}
      {!value.sequence && choice(translate("Codec"), "codec", codecOptions)}
      {profileOptions[codec] && choice(translate("Profile"), "profile", profileOptions[codec])}
      {crfCodecs.has(codec) && number(translate("Quality (CRF)"), "crf", translate("Default"))}
      <BitrateRow value={value.bitrate === undefined ? "" : String(value.bitrate)} set={(next) => set("bitrate", next)} />
      {choice(translate("Pixels"), "pix", pixOptions())}
      {choice(translate("Sound"), "audio", audioOptions())}
      {number(translate("Width"), "w", translate("Timeline’s"))}
      {number(translate("Height"), "h", translate("Timeline’s"))}
      {number(translate("Rate"), "fps", translate("Timeline’s"))}
      {choice(translate("HDR"), "hdr", hdrOptions())}
      {number(translate("Loudness"), "loudness", translate("LUFS, if set"))}
      {number(translate("Peak"), "peak", translate("dBTP"))}
      <Checkbox variant="toggle" label={translate("Keep alpha")} checked={value.alpha === true} change={(on) => set("alpha", on)} />
      <Checkbox
        variant="toggle"
        label={translate("Keep each stretch, and reuse those kept")}
        checked={value.cache === true}
        change={(on) => set("cache", on)}
      />
    </div>
  );
}

// A bitrate is kept as typed; the Render panel holds back a render while
// it is more than digits with an optional k or M.
function BitrateRow({ value, set }: { value: string; set: (next: string | undefined) => void }): ReactElement {
  return (
    <>
      <Row label={translate("Bitrate")}>
        {(id) => (
          <input
            id={id}
            className="field-input"
            placeholder={translate("20M, if set")}
            value={value}
            aria-invalid={!bitrateOk(value) || undefined}
            onChange={(e) => set(e.target.value)}
          />
        )}
      </Row>
      {!bitrateOk(value) && <Fault text={translate("A bitrate is digits with an optional k or M, such as 20M")} />}
    </>
  );
}
