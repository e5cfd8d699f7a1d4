// Letters: a title's face from the machine or the project, the line its
// words lie along, and its letters moving one after another.
import { useCallback, useEffect, useMemo, useState, type ReactElement } from "react";
import { runEdit } from "../edits/edit-wrapper";
import { formats, translate } from "../i18n/language";
import { Slider } from "../kit/choices";
import { Button } from "../kit/controls";
import { notifyRefused } from "../kit/notices";
import { Select } from "../kit/select";
import { openDialog, type DialogFilter } from "../lib/dialogs";
import type { Clip, Title } from "../lib/records";
import { get, leftProject, post } from "../state/requests";
import { letterMoves, presetKeyOf, textPaths, type Preset } from "./letters";
import { Section } from "./section-frame";
import { unset } from "./style-section";
import { useWorkingValues } from "./working-values";
import css from "./inspector.module.css";

export interface FoundFont {
  id: string;
  name: string;
}

// The fonts found on the machine and in the project, read once per use.
export function useFoundFonts(): FoundFont[] {
  const [found, setFound] = useState<FoundFont[]>([]);
  useEffect(() => {
    let live = true;
    get<{ found?: FoundFont[] }>("fonts").then(
      (answer) => live && setFound(Array.isArray(answer?.found) ? answer.found : []),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return found;
}

const fontFilter = (): DialogFilter => ({ name: translate("Fonts"), extensions: ["ttf", "otf", "ttc", "otc"], kind: "font" });

// The project's copy of a chosen font file, applied with its first face.
async function bringFontIn(clip: string): Promise<void> {
  const paths = await openDialog({ title: translate("Bring a font in"), filters: [fontFilter()] });
  if (!paths?.[0]) return;
  let faces: FoundFont[];
  try {
    faces = (await post<{ fonts?: FoundFont[] }>("fonts", { path: paths[0] }))?.fonts ?? [];
  } catch (error) {
    if (!leftProject(error)) notifyRefused(translate("That font could not be read"), error instanceof Error ? error.message : String(error));
    return;
  }
  if (faces[0]) await runEdit([{ op: "set", clip, style: { font: faces[0].id } }]);
}

interface Along {
  path_start: number;
}

export function LettersSection({ clip }: { clip: Clip & { title: Title } }): ReactElement {
  const title = clip.title;
  const fonts = useFoundFonts();
  const style = (field: string, value: unknown) => void runEdit([{ op: "set", clip: clip.id, style: { [field]: value } }]);
  // The slider previews while held and writes one step when let go.
  const stored = useMemo(() => ({ path_start: title.path_start ?? 0 }), [title.path_start]);
  const toPatch = useCallback((v: Along) => ({ title: { ...title, path_start: v.path_start } }), [title]);
  const toCommand = useCallback((v: Along) => ({ op: "set", clip: clip.id, style: { path_start: v.path_start } }), [clip.id]);
  const { values, change, commit } = useWorkingValues(clip.id, stored, toPatch, toCommand);

  const preset = <T,>(label: string, table: ReadonlyArray<Preset<T>>, value: unknown, field: string) => (
    <div className={css.row}>
      <span>{label}</span>
      <Select label={label} value={presetKeyOf(table, value) || unset}
        options={table.map((p) => ({ value: p.key || unset, label: p.label() }))}
        change={(key) => style(field, table.find((p) => (p.key || unset) === key)?.value ?? [])} />
    </div>
  );
  const userFont = title.font?.startsWith("user:") ? title.font : "";
  return (
    <Section title={translate("Letters")} commit={() => void commit()}>
      <div className={css.row}>
        <span>{translate("Other face")}</span>
        <Select label={translate("Other face")} value={userFont || unset}
          options={[{ value: unset, label: translate("Choose…") }, ...fonts.map((f) => ({ value: f.id, label: f.name }))]}
          change={(id) => id !== unset && style("font", id)} />
      </div>
      <div className={css.acts}>
        <Button size="sm" onClick={() => void bringFontIn(clip.id)}>{translate("Bring a font in…")}</Button>
      </div>
      {preset(translate("Along"), textPaths, title.path, "path")}
      {(title.path?.length ?? 0) > 0 && (
        <Slider label={translate("Moved along")} min={-1} max={1} step={0.01} value={values.path_start}
          format={(v) => formats.signed(v, 2)} change={(v) => change("path_start", v)} />
      )}
      {preset(translate("Each letter"), letterMoves, title.per, "per")}
    </Section>
  );
}
