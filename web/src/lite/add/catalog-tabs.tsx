// The Add panel's tabs drawn from the backend's catalog: texts and motion
// starters, captions, transitions, and effects with moves.
import { useState, type ReactElement } from "react";
import { plural, translate } from "../../i18n/language";
import { useApp } from "../../state/store";
import { Button } from "../../kit/controls";
import { ChoiceCards } from "../../kit/choices";
import { notify, notifyFailure } from "../../kit/notices";
import { classList } from "../../kit/small";
import { useView } from "../../view/view";
import { catalogLabel, useCatalog } from "../../edits/catalog";
import { adjustmentAtPlayhead } from "../../edits/clip-edits";
import { playhead, rateOf, seen } from "../../edits/edit-context";
import { createMotion } from "../../edits/motion-edits";
import type { Starter } from "../../edits/motion-library";
import { addText, addTransition, motionPreset, targetClip, textPlacement, toggleLook } from "../../edits/quick-edits";
import { clipsWithSound, hearUnheard, makeCaptions, tightenPauses } from "../../flows/quick-ops";
import { MotionStarters } from "../../media/motion-starters";
import { captionLooks, hiddenEffects } from "./add-tabs";
import css from "./add-panel.module.css";

function Head({ title, hint }: { title: string; hint?: string }): ReactElement {
  return (
    <>
      <div className={css.head}>
        <h3>{title}</h3>
      </div>
      {hint && <p className={css.hint}>{hint}</p>}
    </>
  );
}

function Tile({ label, tip, on, disabled, press }: { label: string; tip: string; on?: boolean; disabled?: boolean; press: () => void }): ReactElement {
  return (
    <button
      type="button"
      className={classList(css.tile, on && css.tileOn)}
      title={tip}
      aria-pressed={on}
      disabled={disabled}
      onClick={press}
    >
      {label}
    </button>
  );
}

// A starter goes where a new text would: on a text row with room, else at
// the playhead; it runs its own length where there is room for it, and is
// sent the length found so it cuts into nothing after it.
async function addMotionStarter(starter: Starter): Promise<void> {
  const tl = seen();
  if (!tl) return;
  const want = starter.duration ? Math.round(starter.duration * rateOf(tl)) : undefined;
  const place = textPlacement(tl, playhead(), want);
  await createMotion(starter.name, place.at, place.track, place.len);
}

export function LiteTextTab(): ReactElement | null {
  const catalog = useCatalog();
  if (!catalog) return null;
  return (
    <>
      <Head title={translate("Text")} hint={translate("Goes in at the playhead; pick it on the timeline to type your words.")} />
      <div className={css.tiles}>
        {catalog.looks.map(({ id }) => (
          <Tile key={id} label={catalogLabel(id)} tip={translate("Add {name} words at the playhead", { name: catalogLabel(id) })} press={() => void addText(id)} />
        ))}
      </div>
      <Head title={translate("Motion")} />
      <MotionStarters compact onPick={(starter) => void addMotionStarter(starter)} />
    </>
  );
}

export function LiteCaptionsTab(): ReactElement | null {
  const catalog = useCatalog();
  // The entries are read from the store; these keep the tab current with it.
  useApp((s) => s.sources);
  useApp((s) => s.tl);
  const [listening, setListening] = useState("");
  const [short, setShort] = useState<"short" | "long">("short");
  if (!catalog) return null;
  const entries = clipsWithSound();
  const unheard = entries.filter((e) => !e.heard).length;
  const blocked = entries.length === 0 || unheard > 0;
  const hear = async () => {
    try {
      const words = await hearUnheard(setListening);
      notify(words > 0 ? plural(words, "Heard {n} word", "Heard {n} words") : translate("No words were heard"));
    } catch (error) {
      notifyFailure(error, translate("That did not work"));
    } finally {
      setListening("");
    }
  };
  let hint: string;
  if (entries.length === 0) hint = translate("Add clips with sound first.");
  else if (unheard === 0) hint = translate("Pick a style: the words go on a row of their own, timed to the speech.");
  else if (listening) hint = translate("Listening to {name}…", { name: listening });
  else hint = translate("{left} of {n} clips not heard yet.", { left: unheard, n: entries.length });
  const looks = new Set(catalog.looks.map((l) => l.id));
  return (
    <>
      <Head title={translate("Captions")} hint={hint} />
      {entries.length > 0 && unheard > 0 && (
        <Button size="sm" disabled={Boolean(listening)} onClick={() => void hear()}>
          {translate("Hear what is said")}
        </Button>
      )}
      <div className={css.tiles}>
        {captionLooks.filter((id) => looks.has(id)).map((id) => (
          <Tile
            key={id}
            label={catalogLabel(id)}
            tip={translate("Caption what is said in {name}", { name: catalogLabel(id) })}
            disabled={blocked}
            press={() => void makeCaptions(id, short === "short")}
          />
        ))}
      </div>
      <Head title={translate("Words")} />
      <ChoiceCards
        label={translate("How much each caption shows")}
        value={short}
        options={[
          { value: "short", label: translate("A few words") },
          { value: "long", label: translate("Two lines") },
        ]}
        change={setShort}
      />
      <Head title={translate("Pauses")} hint={translate("Shortens long pauses and takes out um and uh.")} />
      <Button size="sm" disabled={blocked} onClick={() => void tightenPauses()}>
        {translate("Tighten pauses")}
      </Button>
    </>
  );
}

export function LiteTransitionsTab(): ReactElement | null {
  const catalog = useCatalog();
  if (!catalog) return null;
  return (
    <>
      <Head title={translate("Transitions")} hint={translate("Goes between two clips: into the picked one, or at the cut nearest the playhead.")} />
      <div className={css.tiles}>
        {catalog.transitions.map(({ id }) => (
          <Tile key={id} label={catalogLabel(id)} tip={translate("Put a {name} at the cut", { name: catalogLabel(id) })} press={() => void addTransition(id)} />
        ))}
      </div>
    </>
  );
}

export function LiteEffectsTab(): ReactElement | null {
  const catalog = useCatalog();
  const tl = useApp((s) => s.tl);
  useView((v) => v.sel);
  if (!catalog || !tl) return null;
  const target = targetClip(tl);
  const on = new Set((target?.fx ?? []).map((f) => f.kind));
  return (
    <>
      <Head title={translate("Effects")} hint={translate("On the picked clip, or the one under the playhead. Click again to take it off.")} />
      <div className={css.tiles}>
        {catalog.fx.filter(({ id }) => !hiddenEffects.has(id)).map(({ id }) => (
          <Tile
            key={id}
            label={catalogLabel(id)}
            on={on.has(id)}
            tip={on.has(id) ? translate("Take {name} off the clip", { name: catalogLabel(id) }) : translate("Put {name} on the clip", { name: catalogLabel(id) })}
            press={() => void toggleLook(id)}
          />
        ))}
      </div>
      <Head title={translate("Adjustment layer")} hint={translate("A clip above the others: its color and effects change every clip under it.")} />
      <Button size="sm" onClick={() => void adjustmentAtPlayhead()}>
        {translate("Add adjustment layer")}
      </Button>
      <Head title={translate("Moves")} />
      <div className={css.tiles}>
        {catalog.motions.map(({ id }) => (
          <Tile key={id} label={catalogLabel(id)} tip={translate("Put {name} on the clip", { name: catalogLabel(id) })} press={() => void motionPreset(id)} />
        ))}
      </div>
    </>
  );
}
