// The Lite Add panel: seven tabs from which everything goes onto the
// timeline with one click, the last one the picked clip's Adjust.
import { Fragment, useEffect, useRef, useState, type KeyboardEvent, type ReactElement, type RefObject } from "react";
import { translate } from "../../i18n/language";
import { useApp } from "../../state/store";
import { Icon, withTip } from "../../kit/controls";
import { classList } from "../../kit/small";
import { useView } from "../../view/view";
import { LiteAdjustTab } from "./adjust-tab";
import { liteAddTabs, nextNarrow, showImportedEvent, tabAfterKey, tabForImported, type LiteTab } from "./add-tabs";
import { LiteCaptionsTab, LiteEffectsTab, LiteTextTab, LiteTransitionsTab } from "./catalog-tabs";
import { LiteMediaTab } from "./media-tab";
import css from "./add-panel.module.css";

export function useNarrowTabs(row: RefObject<HTMLElement | null>): boolean {
  const [narrow, setNarrow] = useState(false);
  const state = useRef({ narrow: false, needed: 0 });
  useEffect(() => {
    const element = row.current;
    if (!element || typeof ResizeObserver === "undefined") return undefined;
    const watch = new ResizeObserver(() => {
      state.current = nextNarrow(state.current.narrow, state.current.needed, element);
      setNarrow(state.current.narrow);
    });
    watch.observe(element);
    return () => watch.disconnect();
  }, [row]);
  return narrow;
}

function TabBody({ tab }: { tab: LiteTab }): ReactElement | null {
  switch (tab) {
    case "media":
      return <LiteMediaTab sound={false} />;
    case "audio":
      return <LiteMediaTab sound />;
    case "text":
      return <LiteTextTab />;
    case "captions":
      return <LiteCaptionsTab />;
    case "transitions":
      return <LiteTransitionsTab />;
    case "effects":
      return <LiteEffectsTab />;
    case "adjust":
      return <LiteAdjustTab />;
  }
}

export function LiteAddPanel(): ReactElement {
  const [tab, setTab] = useState<LiteTab>("media");
  const row = useRef<HTMLDivElement>(null);
  const buttons = useRef<Array<HTMLButtonElement | null>>([]);
  const narrow = useNarrowTabs(row);
  const first = useView((v) => v.sel[0]);
  const picked = useApp((s) => Boolean(first && s.tl?.clips.some((c) => c.id === first)));
  const current = useRef(tab);
  current.current = tab;

  // A newly picked clip shows its Adjust; clearing the pick keeps the tab.
  useEffect(() => {
    if (first && picked) setTab("adjust");
  }, [first, picked]);
  useEffect(() => {
    const shown = (e: Event) => {
      const kinds = (e as CustomEvent<unknown>).detail;
      setTab(tabForImported(Array.isArray(kinds) ? kinds.map(String) : [], current.current));
    };
    window.addEventListener(showImportedEvent, shown);
    return () => window.removeEventListener(showImportedEvent, shown);
  }, []);

  const at = liteAddTabs.findIndex((t) => t.id === tab);
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const next = tabAfterKey(e.key, at, liteAddTabs.length);
    if (next === undefined) return;
    e.preventDefault();
    setTab(liteAddTabs[next].id);
    buttons.current[next]?.focus();
  };

  return (
    <div className={css.panel}>
      <div ref={row} role="tablist" aria-label={translate("Add")} className={classList(css.tabs, narrow && css.tabsNarrow)} onKeyDown={onKeyDown}>
        {liteAddTabs.map((t, index) => {
          const on = t.id === tab;
          const button = (
            <button
              key={t.id}
              ref={(element) => {
                buttons.current[index] = element;
              }}
              type="button"
              role="tab"
              id={`lite-tab-${t.id}`}
              aria-controls="lite-tab-panel"
              aria-selected={on}
              aria-label={narrow ? t.label() : undefined}
              tabIndex={on ? 0 : -1}
              className={classList(css.tab, on && css.tabOn)}
              onClick={() => setTab(t.id)}
            >
              <Icon name={t.icon} />
              {!narrow && <span>{t.label()}</span>}
            </button>
          );
          return narrow ? <Fragment key={t.id}>{withTip(button, { tip: t.label() })}</Fragment> : button;
        })}
      </div>
      <div role="tabpanel" id="lite-tab-panel" aria-labelledby={`lite-tab-${tab}`} className={css.body}>
        <TabBody tab={tab} />
      </div>
    </div>
  );
}
