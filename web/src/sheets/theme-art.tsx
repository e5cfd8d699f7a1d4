// Small drawings of the two editors, and of either one in a given theme.
import type { CSSProperties, ReactElement } from "react";
import type { ThemeChoice } from "../lib/theme";
import css from "./theme-art.module.css";

// One row of blocks whose widths keep the given proportions.
function Blocks({ widths, className }: { widths: readonly number[]; className: string }): ReactElement {
  return (
    <div className={css.row}>
      {widths.map((w, at) => (
        <span key={at} className={className} style={{ flexGrow: w } as CSSProperties} />
      ))}
    </div>
  );
}

function LiteArt(): ReactElement {
  return (
    <div className={css.lite} aria-hidden>
      <div className={css.phone}>
        <span className={css.caption} />
      </div>
      <Blocks widths={[26, 18, 34, 22]} className={css.clip} />
    </div>
  );
}

function ProArt(): ReactElement {
  return (
    <div className={css.pro} aria-hidden>
      <div className={css.viewers}>
        <span className={css.viewer} />
        <span className={css.viewer} />
      </div>
      <div className={css.tracks}>
        <Blocks widths={[10, 22, 16, 30, 14]} className={css.clip} />
        <Blocks widths={[18, 34, 12, 28]} className={css.clip} />
        <Blocks widths={[44, 48]} className={css.sound} />
        <span className={css.playhead} />
      </div>
    </div>
  );
}

function Drawing({ lite }: { lite: boolean }): ReactElement {
  return lite ? <LiteArt /> : <ProArt />;
}

// The drawing carries its own palette, so it shows the theme it names
// whatever theme the page is in; "system" is a dark half and a light half.
export function ThemeArt({ theme, lite }: { theme: ThemeChoice; lite: boolean }): ReactElement {
  if (theme !== "system") {
    return (
      <div className={css.art} data-art-theme={theme}>
        <Drawing lite={lite} />
      </div>
    );
  }
  return (
    <div className={`${css.art} ${css.split}`}>
      <div className={css.half} data-art-theme="dark" data-half="start">
        <Drawing lite={lite} />
      </div>
      <div className={css.half} data-art-theme="light" data-half="end">
        <Drawing lite={lite} />
      </div>
    </div>
  );
}
