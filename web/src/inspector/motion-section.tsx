// The clip's keyframed properties, the preset moves and a transition into it.
import type { ReactElement } from "react";
import { catalogLabel, useCatalog } from "../edits/catalog";
import { runEdit } from "../edits/edit-wrapper";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { Menu } from "../kit/menu";
import type { Clip } from "../lib/records";
import { keyedLabel } from "./key-rows";
import { Section } from "./section-frame";
import css from "./inspector.module.css";

// The names of the clip's values that carry keys.
export const keyedNames = (clip: Clip): string[] => Object.entries(clip.anim ?? {}).filter(([, keys]) => (keys?.length ?? 0) > 0).map(([n]) => n);

export function MotionSection({ clip, prev }: { clip: Clip; prev: boolean }): ReactElement | null {
  const catalog = useCatalog();
  if (!catalog) return null;
  const keyed = keyedNames(clip);
  const clear = (
    <Button size="sm" variant="quiet" onClick={() => void runEdit([{ op: "set", clip: clip.id, anim: Object.fromEntries(keyed.map((n) => [n, []])) }])}>
      {translate("Clear")}
    </Button>
  );
  const send = (op: string, kind: string) => () => void runEdit([{ op, clip: clip.id, kind }]);
  return (
    <Section title={translate("Motion")} aside={keyed.length > 0 ? clear : undefined}>
      {keyed.length > 0 && <p className={css.sub}>{translate("Keyframed: {names}", { names: [...new Set(keyed.map((n) => keyedLabel(clip, n)))].join(", ") })}</p>}
      <div className={css.acts}>
        <Menu items={catalog.motions.map((m) => ({ label: catalogLabel(m.id), select: send("motion", m.id) }))}
          trigger={<Button size="sm" aria-label={translate("Add a move")}>{translate("Add move")}</Button>} />
        {prev && (
          <Menu items={catalog.transitions.map((t) => ({ label: catalogLabel(t.id), select: send("transition", t.id) }))}
            trigger={<Button size="sm" aria-label={translate("Transition into this clip")}>{translate("Transition in")}</Button>} />
        )}
      </div>
    </Section>
  );
}
