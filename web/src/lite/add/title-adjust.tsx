// The Adjust tab's title and motion bodies.
import { useEffect, useRef, useState, type ReactElement } from "react";
import { translate } from "../../i18n/language";
import { preview } from "../../state/store";
import { classList } from "../../kit/small";
import type { Clip } from "../../lib/records";
import { catalogLabel, useCatalog } from "../../edits/catalog";
import { MotionParams } from "../../media/motion-params";
import { commitClipChange, PreviewDial } from "./preview-dial";
import { FadeSection, Section } from "./sound-adjust";
import { heightText, titleSizeText } from "./dial-texts";
import css from "./add-panel.module.css";

const typingPause = 500;

// The words are sent 500 ms after the last key, on leaving, or on Ctrl+Enter;
// while the field has the focus, a change from elsewhere does not overwrite them.
function Words({ c, text }: { c: Clip; text: string }): ReactElement {
  const [working, setWorking] = useState(text);
  const focused = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latest = useRef({ working, text });
  latest.current = { working, text };
  useEffect(() => {
    if (!focused.current) setWorking(text);
  }, [text]);
  useEffect(() => () => clearTimeout(timer.current), []);

  const send = () => {
    clearTimeout(timer.current);
    timer.current = undefined;
    const { working: now, text: stored } = latest.current;
    if (now !== stored) void commitClipChange({ op: "set", clip: c.id, text: now });
  };
  return (
    <Section title={translate("Words")}>
      <textarea
        className={css.text}
        aria-label={translate("Words")}
        value={working}
        rows={3}
        onFocus={() => (focused.current = true)}
        onBlur={() => {
          focused.current = false;
          send();
        }}
        onChange={(e) => {
          setWorking(e.target.value);
          clearTimeout(timer.current);
          timer.current = setTimeout(send, typingPause);
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            send();
          }
        }}
      />
    </Section>
  );
}

export function TitleClipAdjust({ c }: { c: Clip }): ReactElement | null {
  const catalog = useCatalog();
  const title = c.title;
  if (!title) return null;
  const colour = title.color || "#ffffff";
  return (
    <>
      <Words c={c} text={title.text} />
      {catalog && (
        <Section title={translate("Look")}>
          <div className={css.chips}>
            {catalog.looks.map(({ id }) => (
              <button
                key={id}
                type="button"
                className={classList(css.chip, title.look === id && css.chipOn)}
                aria-pressed={title.look === id}
                onClick={() => void commitClipChange({ op: "set", clip: c.id, look: id })}
              >
                {catalogLabel(id)}
              </button>
            ))}
          </div>
        </Section>
      )}
      <Section title={translate("Place")}>
        <PreviewDial
          label={translate("Size")}
          min={0.02}
          max={0.3}
          step={0.005}
          value={title.size}
          format={titleSizeText}
          preview={(size) => preview(c.id, { title: { ...title, size } })}
          commit={(size) => commitClipChange({ op: "set", clip: c.id, size })}
        />
        <PreviewDial
          label={translate("Height")}
          min={0}
          max={1}
          step={0.01}
          value={title.y}
          format={heightText}
          preview={(y) => preview(c.id, { title: { ...title, y } })}
          commit={(y) => commitClipChange({ op: "set", clip: c.id, y })}
        />
        <label className={css.chip}>
          {translate("Color")}
          <input
            type="color"
            defaultValue={colour}
            onChange={(e) => preview(c.id, { title: { ...title, color: e.target.value } })}
            onBlur={(e) => {
              if (e.target.value !== title.color) void commitClipChange({ op: "set", clip: c.id, color: e.target.value });
            }}
          />
        </label>
      </Section>
      <FadeSection c={c} />
    </>
  );
}

export function MotionClipAdjust({ c }: { c: Clip }): ReactElement {
  return (
    <>
      <Section title={translate("Motion")}>
        <MotionParams c={c} />
      </Section>
      <FadeSection c={c} />
    </>
  );
}
