// The built-in starters and the project's saved templates, as grids of
// picture buttons.
import { Fragment, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { withTip } from "../kit/controls";
import { SheetSection } from "../kit/sheet";
import { classList } from "../kit/small";
import { motionPosterUrl, useMotionStarters, useSavedTemplates, type SavedTemplate, type Starter } from "../edits/motion-library";
import css from "./motion.module.css";

export function MotionStarters({ onPick, compact }: { onPick: (starter: Starter) => void; compact?: boolean }): ReactElement | null {
  const starters = useMotionStarters();
  if (!starters) return null;
  return (
    <div className={classList(css.starters, compact && css.compact)}>
      {starters.map((s) => {
        const button = (
          <button key={s.name} type="button" className={css.starter} onClick={() => onPick(s)}>
            <img src={motionPosterUrl(s.name)} alt="" loading="lazy" />
            <span className={css.name}>{s.title}</span>
            {!compact && <span className={css.about}>{s.about}</span>}
          </button>
        );
        return compact ? <Fragment key={s.name}>{withTip(button, { tip: s.about })}</Fragment> : button;
      })}
    </div>
  );
}

export function templateAbout(t: SavedTemplate): string {
  return t.aspect && t.aspect !== "16:9" ? `${t.about} · ${t.aspect}` : t.about;
}

export function SavedTemplates({ open, onPick }: { open: boolean; onPick: (template: SavedTemplate) => void }): ReactElement | null {
  const templates = useSavedTemplates(open);
  if (!templates || templates.length === 0) return null;
  return (
    <SheetSection label={translate("Templates")}>
      <p className={css.groupNote}>{translate("Pick clips first to put them in its shots.")}</p>
      <div className={css.starters}>
        {templates.map((t) => (
          <button key={t.name} type="button" className={css.starter} onClick={() => onPick(t)}>
            {t.poster ? (
              <img src={motionPosterUrl(t.poster)} alt="" loading="lazy" />
            ) : (
              <span className={css.blank}>{t.genre || translate("Saved")}</span>
            )}
            <span className={css.name}>{t.title || t.name}</span>
            <span className={css.about}>{templateAbout(t)}</span>
          </button>
        ))}
      </div>
    </SheetSection>
  );
}
