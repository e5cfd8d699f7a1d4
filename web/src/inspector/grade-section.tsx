// The Grade section: hue, the lift, gamma and gain wheels, the tone curve and
// a LUT, previewed while they move and written once per gesture.
import { useCallback, useMemo, type ReactElement } from "react";
import { preview, readNow } from "../state/store";
import { translate } from "../i18n/language";
import { Slider } from "../kit/choices";
import { Button } from "../kit/controls";
import { openDialog } from "../lib/dialogs";
import type { Clip, Grade } from "../lib/records";
import { ColourWheel, type Triple } from "./colour-wheel";
import { Section } from "./section-frame";
import { ToneCurve } from "./tone-curve";
import { useWorkingValues } from "./working-values";
import css from "./inspector.module.css";
import tools from "./colour-tools.module.css";

const wheels: Array<{ name: "lift" | "gamma" | "gain"; label: () => string; reach: number }> = [
  { name: "lift", label: () => translate("Lift"), reach: 0.3 },
  { name: "gamma", label: () => translate("Gamma"), reach: 0.5 },
  { name: "gain", label: () => translate("Gain"), reach: 0.5 },
];

const degrees = (v: number) => `${Math.round(v)}°`;

// Where a new LUT is looked for: the project's own LUTs folder.
export function lutFolder(project: string): string | undefined {
  return project ? `${project.replace(/[\\/]+$/, "")}/LUTs` : undefined;
}

export function GradeSection({ clip }: { clip: Clip }): ReactElement {
  const stored = useMemo<Grade>(() => clip.grade ?? {}, [clip.grade]);
  const toPatch = useCallback((grade: Grade) => ({ grade }), []);
  const toCommand = useCallback((grade: Grade) => ({ op: "set", clip: clip.id, grade }), [clip.id]);
  const { values, change, commit, set } = useWorkingValues(clip.id, stored, toPatch, toCommand);
  const done = () => void commit();

  // A LUT lands at once, without the working preview left behind.
  const lay = async (grade: Grade) => {
    await set(grade);
    if (readNow().preview?.clip === clip.id) preview();
  };
  const loadLut = async () => {
    const paths = await openDialog({
      title: translate("Load a LUT"),
      filters: [{ name: translate("LUTs"), extensions: ["cube", "3dl"], kind: "lut" }],
      defaultPath: lutFolder(readNow().path),
    });
    if (paths?.[0]) await lay({ ...values, lut: paths[0], lut_mix: 1 });
  };

  return (
    <Section title={translate("Grade")} commit={done}>
      <Slider label={translate("Hue")} min={-180} max={180} step={1} value={values.hue ?? 0} format={degrees} change={(v) => change("hue", v)} />
      <div className={tools.wheels}>
        {wheels.map((w) => (
          <ColourWheel key={w.name} label={w.label()} reach={w.reach} value={(values[w.name] ?? [0, 0, 0]) as Triple}
            onChange={(v) => change(w.name, v)} onDone={done} />
        ))}
      </div>
      <ToneCurve curves={values.curves} onChange={(c) => change("curves", c)} onDone={done} />
      <div className={css.acts}>
        <Button size="sm" onClick={() => void loadLut()}>
          {values.lut ? translate("Another LUT…") : translate("Load a LUT…")}
        </Button>
        {values.lut && (
          <Button size="sm" variant="quiet" onClick={() => void lay({ ...values, lut: "" })}>
            {translate("Take off")}
          </Button>
        )}
      </div>
      {values.lut && (
        <Slider label={translate("LUT")} min={0} max={1} step={0.01} value={values.lut_mix ?? 1}
          format={(v) => `${Math.round(v * 100)} %`} change={(v) => change("lut_mix", v)} />
      )}
    </Section>
  );
}
