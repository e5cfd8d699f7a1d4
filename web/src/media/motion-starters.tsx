// The built-in starters and the project's saved templates, as grids of
// picture buttons.
import { Fragment, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { withTip } from "../kit/controls";
import { SheetSection } from "../kit/sheet";
import { classList } from "../kit/small";
import { motionPosterUrl, useMotionStarters, useSavedTemplates, type SavedTemplate, type Starter } from "../edits/motion-library";
import css from "./motion.module.css";

// The backend names its built-in starters in English; the page says them in
// its own language, and a starter it does not know as the backend does.
const starterWords: Record<string, () => [string, string]> = {
  callout: () => [translate("Callout"), translate("A ring that draws itself about a point on the picture, with a label beside it.")],
  captions: () => [translate("Captions"), translate("Spoken words shown a few at a time, the word being said lit.")],
  "cards-3d": () => [translate("3D cards"), translate("Photos as cards in depth: dealt into a stack, fanned out, or turning on a ring.")],
  "chart-build": () => [translate("Chart build"), translate("Bars growing to their values one after another under a headline.")],
  "end-card": () => [translate("End card"), translate("A name held large on a soft glow, with a line and an address under it.")],
  "feature-list": () => [translate("Feature list"), translate("Lines that tick in one after another beside a heading.")],
  "glow-field": () => [translate("Glow field"), translate("A slow gradient with drifting light and rising specks, to lay under titles as a background.")],
  "host-world": () => [
    translate("World with host"),
    translate("A host clip floating in a lit 3D space while the camera drifts about it; a placeholder figure stands in when no host is given."),
  ],
  "kinetic-title": () => [translate("Kinetic title"), translate("Big words rising in one by one, holding, then leaving upwards.")],
  "lower-third": () => [translate("Lower third"), translate("A name and a role on a bar that slides in from the side and out again.")],
  parallax: () => [
    translate("Layered parallax"),
    translate("A photo in depth from layers given back to front, each moving at its own distance; a layer without transparency floats as a framed card."),
  ],
  "product-turn": () => [translate("3D product turn"), translate("A laptop or phone turning in soft studio light, its screen showing a clip.")],
  stat: () => [translate("Stat"), translate("A big number counting up to its value, with a label under it.")],
  "title-card": () => [translate("Title card"), translate("A wide-tracked title with a thin rule and a line under it, settling in and fading out.")],
  wipe: () => [translate("Wipe"), translate("A transition: bands of color sweep across the frame and clear, to lay over a cut.")],
};

export function starterText(starter: Starter): { title: string; about: string } {
  const words = Object.hasOwn(starterWords, starter.name) ? starterWords[starter.name]() : undefined;
  return { title: words?.[0] ?? starter.title, about: words?.[1] ?? starter.about };
}

export function MotionStarters({ onPick, compact }: { onPick: (starter: Starter) => void; compact?: boolean }): ReactElement | null {
  const starters = useMotionStarters();
  if (!starters) return null;
  return (
    <div className={classList(css.starters, compact && css.compact)}>
      {starters.map((s) => {
        const { title, about } = starterText(s);
        const button = (
          <button key={s.name} type="button" className={css.starter} onClick={() => onPick(s)}>
            <img src={motionPosterUrl(s.name)} alt="" loading="lazy" />
            <span className={css.name}>{title}</span>
            {!compact && <span className={css.about}>{about}</span>}
          </button>
        );
        return compact ? <Fragment key={s.name}>{withTip(button, { tip: about })}</Fragment> : button;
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
