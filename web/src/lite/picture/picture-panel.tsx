// The Lite page's Picture panel: the stage the page's one player draws the
// timeline on, the start screen while the timeline is empty, and a footer
// with the time, the play button and the video's shape.
import { useEffect, useMemo, useRef, useState, type CSSProperties, type ReactElement, type RefObject } from "react";
import { plural, translate } from "../../i18n/language";
import { Button, Icon, withTip } from "../../kit/controls";
import { Select, type SelectOption } from "../../kit/select";
import type { Source, Timeline } from "../../lib/records";
import { RichText } from "../../lib/rich";
import { timelineLength } from "../../lib/timeline";
import { Player } from "../../player/player";
import { trackRenderCache } from "../../player/render-cache";
import { chosenHarness, type Harness } from "../../loading/runs";
import { useChatPref } from "../../state/chat-prefs";
import { useApp } from "../../state/store";
import { players, registerPlayer, setView, useView } from "../../view/view";
import { fillCheck, fillFrame, frameShapeOf, frameShapes, isSoundOnly, setFrameShape } from "../../edits/quick-edits";
import { importMediaDialog } from "../../flows/file-flows";
import { focusComposer } from "../../chat/composer-hooks";
import { leadToSetup, waitsForSetup } from "../../agents/setup-lead";
import { PlayTime } from "./play-time";
import css from "./picture-panel.module.css";

export const pictureSourceCount = (sources: Readonly<Record<string, Source | undefined>>) =>
  Object.values(sources).filter((s) => s && !isSoundOnly(s)).length;

// The select's choices: the timeline's own size first when no shape matches it.
export function shapeChoices(tl: Timeline | undefined): { value: string; options: SelectOption[] } {
  const shape = tl ? frameShapeOf(tl) : undefined;
  const own: SelectOption[] = tl && !shape ? [{ value: "own", label: `${tl.w}×${tl.h}`, disabled: true }] : [];
  return { value: shape ?? "own", options: [...own, ...frameShapes.map((s) => ({ value: s.name, label: s.name }))] };
}

// The player is made on a canvas of its own, so one made again never meets
// the context the last one gave up.
function usePlayer(stage: RefObject<HTMLDivElement | null>) {
  const [player, setPlayer] = useState<Player>();
  const [playing, setPlaying] = useState(false);
  useEffect(() => {
    const canvas = document.createElement("canvas");
    canvas.className = css.canvas;
    stage.current?.prepend(canvas);
    const made = new Player(canvas, setPlaying);
    setPlayer(made);
    return () => {
      if (players.record === made) registerPlayer("record", undefined);
      made.destroy();
      canvas.remove();
      setPlayer(undefined);
    };
  }, [stage]);
  return { player, playing };
}

function useAgent(): Harness | undefined {
  const harnesses = useApp((s) => s.harnesses) as Harness[];
  const defaultHarness = useApp((s) => s.defaultHarness);
  const runs = useApp((s) => s.runs);
  const thread = useView((s) => s.thread);
  const pref = useChatPref("harness");
  if (harnesses.length === 0) return undefined;
  const first = thread ? runs.find((r) => r.thread === thread) : undefined;
  return (first && harnesses.find((h) => h.id === first.agent)) ?? chosenHarness(harnesses, defaultHarness, { harness: pref });
}

function StartScreen({ chat }: { chat: boolean }): ReactElement {
  const sources = useApp((s) => s.sources);
  const count = pictureSourceCount(sources);
  const agent = useAgent();
  const name = agent?.name;
  // An agent that can't work yet is set up first: its chat box can't send.
  const setUp = waitsForSetup(agent) ? agent : undefined;
  if (count > 0) {
    // The name stays a placeholder until the pattern is split, so it is never read as markup.
    const heading = name
      ? plural(count, "Ask {name} <b>to cut this clip</b>", "Ask {name} <b>to cut these {n} clips</b>", { name: "{name}" })
      : plural(count, "Ask the agent <b>to cut this clip</b>", "Ask the agent <b>to cut these {n} clips</b>");
    return (
      <div className={css.empty}>
        <h2><RichText pattern={heading} values={{ name: name ?? "" }} /></h2>
        <p>
          {setUp
            ? translate("Set the agent up first, or drag a clip down to the timeline.")
            : chat
              ? translate("Start from one of the asks in the chat, or drag a clip down to the timeline.")
              : translate("Drag a clip down to the timeline, or show the chat to ask the agent.")}
        </p>
        {setUp && (
          <div className={css.emptyActs}>
            <Button icon="sparkles" onClick={() => leadToSetup(setUp)}>{translate("Set up the agent")}</Button>
          </div>
        )}
      </div>
    );
  }
  return (
    <div className={css.empty}>
      <h2><RichText pattern={translate("Start <b>your video</b>")} /></h2>
      <p>{translate("Drop clips and music anywhere on the window, then ask the agent for the video.")}</p>
      <div className={css.emptyActs}>
        <Button icon="download" onClick={() => void importMediaDialog()}>{translate("Import")}</Button>
        {chat && (
          <Button variant="quiet" icon="note" onClick={() => (setUp ? leadToSetup(setUp) : focusComposer())}>
            {translate("Ask the agent")}
          </Button>
        )}
      </div>
    </div>
  );
}

export function LitePicturePanel({ live, chat }: { live: boolean; chat: boolean }): ReactElement {
  const stage = useRef<HTMLDivElement>(null);
  const { player, playing } = usePlayer(stage);
  const tl = useApp((s) => s.shown);
  const sources = useApp((s) => s.sources);
  const n = tl ? timelineLength(tl) : 0;
  const fps = tl?.fps || 30;
  const shapes = useMemo(() => shapeChoices(tl), [tl]);
  const fill = tl ? fillCheck(tl) : false;

  useEffect(() => {
    if (!player) return;
    if (live) {
      registerPlayer("record", player);
      setView((s) => ({ active: "record", pv: s.pv + 1 }));
    } else {
      player.stop();
      if (players.record === player) registerPlayer("record", undefined);
      else setView((s) => ({ pv: s.pv + 1 }));
    }
    player.look();
  }, [player, live]);

  useEffect(() => {
    if (player && tl) player.setView({ tl, sources });
  }, [player, tl, sources]);

  // The page's one cache tracker follows the timeline this picture shows.
  const proposal = useApp((s) => s.onScreen?.id);
  useEffect(() => {
    if (live && tl) trackRenderCache(tl, proposal);
  }, [live, tl, proposal]);

  const shapeTip = translate("Zoom every picture until it covers the shape");
  const playWord = playing ? translate("Pause") : translate("Play");
  return (
    <div className={css.panel}>
      <div className={css.stage} ref={stage}>
        {tl && n > 0 && <div className={css.frame} style={{ "--ar": (tl.w || 16) / (tl.h || 9) } as CSSProperties} />}
        {tl && n === 0 && <StartScreen chat={chat} />}
      </div>
      <div className={css.foot}>
        <PlayTime player={player} n={n} fps={fps} />
        {withTip(
          <button type="button" className={css.play} aria-label={playWord} aria-keyshortcuts="Space" onClick={() => player?.toggle()}>
            <Icon name={playing ? "pause" : "play"} />
          </button>,
          { tip: playWord, tipKey: "Space", side: "top" },
        )}
        <div className={css.ratios}>
          {fill && <Button variant="quiet" size="sm" tip={shapeTip} onClick={() => void fillFrame()}>{translate("Fill")}</Button>}
          <Select
            label={translate("The video’s shape")}
            tip={shapeTip}
            value={shapes.value}
            options={shapes.options}
            disabled={!tl}
            change={(value) => {
              const shape = frameShapes.find((s) => s.name === value);
              if (shape) void setFrameShape(shape.w, shape.h);
            }}
          />
        </div>
      </div>
    </div>
  );
}
