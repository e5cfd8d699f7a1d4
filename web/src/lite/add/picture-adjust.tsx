// The Adjust tab's picture body: speed, size and opacity, colour, fades,
// the transition and moves, and the effects on the clip.
import type { ReactElement } from "react";
import { translate } from "../../i18n/language";
import { preview } from "../../state/store";
import { Icon } from "../../kit/controls";
import type { Clip, Grade, Layer } from "../../lib/records";
import { catalogLabel } from "../../edits/catalog";
import { setClipSpeed } from "../../edits/quick-edits";
import { commitClipChange, PreviewDial } from "./preview-dial";
import { FadeSection, Section, VolumeDial } from "./sound-adjust";
import { percentText, signedHundredths, speedText, stopsText } from "./dial-texts";
import css from "./add-panel.module.css";

const flatLayer = (c: Clip): Layer => c.layer ?? ({ scale: 1, opacity: 1 } as Layer);

type ColourDial = { label: () => string; field: keyof Grade & ("exposure" | "contrast" | "saturation" | "temp"); range: number; format: (value: number) => string };

const colourDials: readonly ColourDial[] = [
  { label: () => translate("Brightness"), field: "exposure", range: 2, format: stopsText },
  { label: () => translate("Contrast"), field: "contrast", range: 1, format: signedHundredths },
  { label: () => translate("Saturation"), field: "saturation", range: 1, format: signedHundredths },
  { label: () => translate("Warmth"), field: "temp", range: 1, format: signedHundredths },
];

function Chip({ text, label, press }: { text: string; label: string; press: () => void }): ReactElement {
  return (
    <button type="button" className={css.chip} aria-label={label} onClick={press}>
      {text}
      <Icon name="x" size={12} />
    </button>
  );
}

export function TransitionAndMoves({ c }: { c: Clip }): ReactElement | null {
  const moves = Object.entries(c.anim ?? {}).filter(([, keys]) => (keys ?? []).length > 0).map(([name]) => name);
  const dissolve = (c.dissolve ?? 0) > 0;
  if (!dissolve && moves.length === 0) return null;
  return (
    <Section title={translate("Transition and moves")}>
      <div className={css.chips}>
        {dissolve && (
          <Chip text={translate("Dissolve")} label={translate("Take the dissolve off")} press={() => void commitClipChange({ op: "set", clip: c.id, dissolve: 0, linked: true })} />
        )}
        {moves.length > 0 && (
          <Chip
            text={translate("Moves")}
            label={translate("Take the moves off")}
            press={() => void commitClipChange({ op: "set", clip: c.id, anim: Object.fromEntries(moves.map((name) => [name, []])) })}
          />
        )}
      </div>
    </Section>
  );
}

export function PictureClipAdjust({ c, sound, layer }: { c: Clip; sound?: Clip; layer?: boolean }): ReactElement {
  const place = flatLayer(c);
  const grade = c.grade ?? {};
  const fx = c.fx ?? [];
  return (
    <>
      {sound && (
        <Section title={translate("Sound")}>
          <VolumeDial c={sound} />
        </Section>
      )}
      <Section title={layer ? translate("Adjustment layer") : translate("Picture")}>
        {!layer && (
          <PreviewDial
            label={translate("Speed")}
            min={0.25}
            max={4}
            step={0.05}
            value={Math.abs(c.speed ?? 1)}
            format={speedText}
            preview={(speed) => preview(c.id, { speed })}
            commit={async (speed) => {
              try {
                await setClipSpeed(c.id, Math.abs(speed));
              } finally {
                preview();
              }
            }}
          />
        )}
        {!layer && (
          <PreviewDial
            label={translate("Size")}
            min={0.25}
            max={3}
            step={0.01}
            value={place.scale}
            format={percentText}
            preview={(scale) => preview(c.id, { layer: { ...place, scale } })}
            commit={(scale) => commitClipChange({ op: "set", clip: c.id, scale })}
          />
        )}
        <PreviewDial
          label={translate("Opacity")}
          min={0}
          max={1}
          step={0.01}
          value={place.opacity}
          format={percentText}
          preview={(opacity) => preview(c.id, { layer: { ...place, opacity } })}
          commit={(opacity) => commitClipChange({ op: "set", clip: c.id, opacity })}
        />
      </Section>
      <Section title={translate("Color")}>
        {colourDials.map(({ label, field, range, format }) => (
          <PreviewDial
            key={field}
            label={label()}
            min={-range}
            max={range}
            step={0.01}
            value={grade[field] ?? 0}
            format={format}
            preview={(value) => preview(c.id, { grade: { ...grade, [field]: value } })}
            commit={(value) => commitClipChange({ op: "set", clip: c.id, [field]: value })}
          />
        ))}
      </Section>
      <FadeSection c={c} />
      <TransitionAndMoves c={c} />
      {fx.length > 0 && (
        <Section title={translate("Effects")}>
          <div className={css.chips}>
            {fx.map((f) => (
              <Chip
                key={f.kind}
                text={catalogLabel(f.kind)}
                label={translate("Take {name} off", { name: catalogLabel(f.kind) })}
                press={() => void commitClipChange({ op: "set", clip: c.id, fx: fx.filter((o) => o.kind !== f.kind) })}
              />
            ))}
          </div>
        </Section>
      )}
    </>
  );
}
