// The Adjust tab's sound and fade sections.
import type { ReactElement, ReactNode } from "react";
import { translate } from "../../i18n/language";
import { preview, useApp } from "../../state/store";
import type { Clip } from "../../lib/records";
import { commitClipChange, PreviewDial } from "./preview-dial";
import { fadeMost, secondsText, volumeFloor, volumeSent, volumeShown, volumeText } from "./dial-texts";
import css from "./add-panel.module.css";

export function Section({ title, children }: { title: string; children?: ReactNode }): ReactElement {
  return (
    <section className={css.sec} aria-label={title}>
      <h3>{title}</h3>
      {children}
    </section>
  );
}

export function FadeSection({ c }: { c: Clip }): ReactElement {
  const rate = useApp((s) => s.tl?.fps) || 30;
  const most = fadeMost(rate);
  const fade = (label: string, field: "fade_in" | "fade_out") => (
    <PreviewDial
      label={label}
      min={0}
      max={most}
      step={1}
      value={c[field] ?? 0}
      format={(frames) => secondsText(frames, rate)}
      commit={(frames) => commitClipChange({ op: "set", clip: c.id, [field]: frames, linked: true })}
    />
  );
  return (
    <Section title={translate("Fade")}>
      {fade(translate("In"), "fade_in")}
      {fade(translate("Out"), "fade_out")}
    </Section>
  );
}

export function VolumeDial({ c }: { c: Clip }): ReactElement {
  return (
    <PreviewDial
      label={translate("Volume")}
      min={volumeFloor}
      max={12}
      step={1}
      value={volumeShown(c.gain)}
      format={volumeText}
      preview={(value) => preview(c.id, { gain: volumeSent(value) })}
      commit={(value) => commitClipChange({ op: "set", clip: c.id, gain: volumeSent(value) })}
    />
  );
}

export function SoundClipAdjust({ c }: { c: Clip }): ReactElement {
  return (
    <>
      <Section title={translate("Sound")}>
        <VolumeDial c={c} />
      </Section>
      <FadeSection c={c} />
    </>
  );
}
