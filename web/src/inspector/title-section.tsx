// A title's words, size, height, colour, bold and band.
import { useCallback, useId, useMemo, useState, type ReactElement } from "react";
import { runEdit } from "../edits/edit-wrapper";
import { preview } from "../state/store";
import { translate } from "../i18n/language";
import { Checkbox, Slider } from "../kit/choices";
import type { Clip, Title } from "../lib/records";
import { Section } from "./section-frame";
import { useWorkingValues } from "./working-values";
import css from "./inspector.module.css";

export const titleSwatches = ["#ffffff", "#f2d16b", "#d8d8d8", "#111111"];

export const heightWord = (y: number) => (y < 0.34 ? translate("Top") : y > 0.66 ? translate("Lower") : translate("Middle"));

// The trimmed words to write, or none when they are blank or unchanged.
export function wordsToWrite(typed: string, stored: string): string | undefined {
  const words = typed.trim();
  return words !== "" && words !== stored ? words : undefined;
}

function Words({ clip, title }: { clip: Clip; title: Title }): ReactElement {
  const id = useId();
  const [typed, setTyped] = useState<string>();
  const text = typed ?? title.text;
  const leave = () => {
    if (typed === undefined) return;
    preview();
    setTyped(undefined);
    const words = wordsToWrite(typed, title.text);
    if (words !== undefined) void runEdit([{ op: "set", clip: clip.id, text: words }]);
  };
  return (
    <>
      <label htmlFor={id} className={css.sub}>
        {translate("The title’s words")}
      </label>
      <textarea
        id={id}
        className={css.words}
        rows={2}
        spellCheck={false}
        value={text}
        onChange={(e) => {
          setTyped(e.target.value);
          if (e.target.value.trim() !== "") preview(clip.id, { title: { ...title, text: e.target.value } });
        }}
        onBlur={leave}
        onKeyDown={(e) => {
          if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            e.currentTarget.blur();
          } else if (e.key === "Escape") {
            e.stopPropagation();
            setTyped(undefined);
            preview();
          }
        }}
      />
    </>
  );
}

interface Look {
  size: number;
  y: number;
}

export function TitleSection({ clip }: { clip: Clip & { title: Title } }): ReactElement {
  const title = clip.title;
  const stored = useMemo(() => ({ size: title.size, y: title.y }), [title.size, title.y]);
  const toPatch = useCallback((v: Look) => ({ title: { ...title, ...v } }), [title]);
  const toCommand = useCallback((v: Look) => ({ op: "set", clip: clip.id, size: v.size, y: v.y }), [clip.id]);
  const { values, change, commit } = useWorkingValues(clip.id, stored, toPatch, toCommand);
  const set = (fields: Record<string, unknown>) => void runEdit([{ op: "set", clip: clip.id, ...fields }]);
  return (
    <Section title={translate("Words")} commit={() => void commit()}>
      <Words key={clip.id} clip={clip} title={title} />
      <Slider label={translate("Size")} min={0.02} max={0.2} step={0.005} value={values.size}
        format={(v) => `${Math.round(v * 1000) / 10}%`} change={(v) => change("size", v)} />
      <Slider label={translate("Height")} min={0} max={1} step={0.01} value={values.y} format={heightWord} change={(v) => change("y", v)} />
      <div className={css.swatches}>
        {titleSwatches.map((col) => (
          <button key={col} type="button" className={css.swatch} style={{ background: col }} aria-label={translate("Color {col}", { col })}
            aria-pressed={title.color === col} onClick={() => set({ color: col })} />
        ))}
      </div>
      <div className={css.acts}>
        <Checkbox variant="toggle" label={translate("Bold")} checked={Boolean(title.bold)} change={(bold) => set({ bold })} />
        <Checkbox variant="toggle" label={translate("Band")} tip={translate("A dark band behind the words")} checked={Boolean(title.band)}
          change={(band) => set({ band })} />
      </div>
    </Section>
  );
}
