// A title's look, face, in and out animations, emphasis, capitals and karaoke.
import type { ReactElement } from "react";
import { catalogLabel, useCatalog } from "../edits/catalog";
import { runEdit } from "../edits/edit-wrapper";
import { translate } from "../i18n/language";
import { Checkbox } from "../kit/choices";
import { Select } from "../kit/select";
import type { Clip, Title } from "../lib/records";
import { Section } from "./section-frame";
import css from "./inspector.module.css";

// Select keeps one value per option; the empty choice goes by this one.
export const unset = "(none)";

// A font's family name is its doc's text before the first colon.
export const fontFamily = (id: string, doc: string) => (doc.includes(":") ? doc.slice(0, doc.indexOf(":")).trim() : "") || id;

export function TitleStyleSection({ clip }: { clip: Clip & { title: Title } }): ReactElement | null {
  const catalog = useCatalog();
  if (!catalog) return null;
  const title = clip.title;
  const style = (field: string, value: unknown) => void runEdit([{ op: "set", clip: clip.id, style: { [field]: value } }]);
  const choice = (label: string, value: string | undefined, empty: string, options: Array<{ value: string; label: string }>, change: (v: string) => void) => (
    <div className={css.row}>
      <span>{label}</span>
      <Select label={label} value={value || unset} options={[{ value: unset, label: empty }, ...options]}
        change={(v) => change(v === unset ? "" : v)} />
    </div>
  );
  const names = (list: string[]) => list.map((n) => ({ value: n, label: catalogLabel(n) }));
  return (
    <Section title={translate("Style")}>
      {choice(translate("Look"), undefined, translate("Apply a look…"), catalog.looks.map((l) => ({ value: l.id, label: catalogLabel(l.id) })),
        (look) => look && void runEdit([{ op: "set", clip: clip.id, look }]))}
      {choice(translate("Face"), title.font, "Inter", catalog.fonts.map((f) => ({ value: f.id, label: fontFamily(f.id, f.doc) })), (v) => style("font", v))}
      {choice(translate("In"), title.in, translate("None"), names(catalog.ins), (v) => style("in", v))}
      {choice(translate("Out"), title.out, translate("None"), names(catalog.outs), (v) => style("out", v))}
      <div className={css.row}>
        <span>{translate("By")}</span>
        <Select label={translate("By")} value={title.by || "all"} change={(v) => style("by", v)}
          options={[
            { value: "all", label: translate("All") },
            { value: "line", label: translate("Line") },
            { value: "word", label: translate("Word") },
            { value: "char", label: translate("Letter") },
          ]} />
      </div>
      {choice(translate("Hold"), title.emphasis, catalogLabel("none"), names(catalog.emphases.filter((e) => e !== "none")), (v) => style("emphasis", v))}
      <div className={css.acts}>
        <Checkbox variant="toggle" label={translate("Capitals")} checked={Boolean(title.upper)} change={(on) => style("upper", on)} />
        <Checkbox variant="toggle" label={translate("Karaoke")} tip={translate("Each word lit as it is said")} checked={Boolean(title.karaoke)}
          change={(on) => style("karaoke", on)} />
      </div>
    </Section>
  );
}
