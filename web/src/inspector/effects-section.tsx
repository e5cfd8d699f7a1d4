// The clip's picture effects with their amounts; effects are added from the
// catalog and taken off one by one.
import { useCallback, useMemo, type ReactElement } from "react";
import { catalogLabel, lookStrength, useCatalog } from "../edits/catalog";
import { translate } from "../i18n/language";
import { Slider } from "../kit/choices";
import { Button } from "../kit/controls";
import { Menu } from "../kit/menu";
import type { Clip, Effect } from "../lib/records";
import { isGenerated } from "../lib/timeline";
import { percent } from "./composite-section";
import { Section } from "./section-frame";
import { useWorkingValues } from "./working-values";
import css from "./inspector.module.css";

// The catalog's effects a clip may still take.
export function addableEffects(clip: Clip, ids: readonly string[]): string[] {
  const on = new Set((clip.fx ?? []).map((e) => e.kind));
  return ids.filter((id) => !on.has(id) && !(id === "fill_blur" && isGenerated(clip)));
}

interface Effects {
  fx: Effect[];
}

export function EffectsSection({ clip }: { clip: Clip }): ReactElement | null {
  const catalog = useCatalog();
  const stored = useMemo(() => ({ fx: clip.fx ?? [] }), [clip.fx]);
  const toPatch = useCallback((v: Effects) => ({ fx: v.fx }), []);
  const toCommand = useCallback((v: Effects) => ({ op: "set", clip: clip.id, fx: v.fx }), [clip.id]);
  const { values, change, commit, set } = useWorkingValues(clip.id, stored, toPatch, toCommand);
  if (!catalog) return null;
  const fx = values.fx;
  const items = addableEffects(clip, catalog.fx.map((e) => e.id)).map((id) => ({
    label: catalogLabel(id),
    select: () => void set({ fx: [...fx, { kind: id, amount: lookStrength(id) }] }),
  }));
  return (
    <Section title={translate("Effects")} commit={() => void commit()}>
      {fx.map((e, at) => (
        <div key={`${e.kind}${at}`} className={css.row}>
          <div className={css.grow}>
            <Slider label={catalogLabel(e.kind)} min={0} max={1} step={0.01} value={e.amount} format={percent}
              change={(amount) => change("fx", fx.map((x, i) => (i === at ? { ...x, amount } : x)))} />
          </div>
          <Button size="sm" variant="quiet" aria-label={translate("Remove {name}", { name: catalogLabel(e.kind) })}
            onClick={() => void set({ fx: fx.filter((_, i) => i !== at) })}>
            {translate("Remove")}
          </Button>
        </div>
      ))}
      {items.length > 0 && (
        <div className={css.acts}>
          <Menu items={items} trigger={<Button size="sm" aria-label={translate("Add an effect")}>{translate("Add effect")}</Button>} />
        </div>
      )}
    </Section>
  );
}
