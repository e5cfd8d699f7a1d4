// The box at the foot of the chat: the message, how far the agent goes on
// its own, how long it thinks, whether where the artist is goes along, and
// Send or Stop.
import { costNote, costPhrase, costSentence, type Guess } from "../account/credits";
import { houseAgent } from "../agents/agent-labels";
import { useEffect, useRef, useState, type ClipboardEvent, type DragEvent, type KeyboardEvent, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { Icon, IconButton } from "../kit/controls";
import { Menu } from "../kit/menu";
import { notify } from "../kit/notices";
import { patchProject } from "../loading/actions";
import { chatPrefs, saveChatPrefs, useChatPref } from "../state/chat-prefs";
import { askAgent } from "../app/ask-agent";
import { cancelRun, chosenEffort, type Harness, type ModelChoice } from "../loading/runs";
import { useApp, type Json } from "../state/store";
import { players, useView, type Player } from "../view/view";
import { imageFiles, maxPictures, readFile, shrunk } from "./attach";
import { mentionAt, mentionRows, withMention, type Mention } from "./mentions";
import { ChoicePicker } from "./choice-picker";
import { composerHooks } from "./composer-hooks";
import css from "./chat.module.css";

export type Autonomy = "plan" | "edit" | "all";

export function autonomyOf(project: Json | undefined): Autonomy {
  const value = project?.autonomy;
  if (value === "plan" || value === "edit" || value === "all") return value;
  return project?.agent_access === "allow" ? "all" : "edit";
}

function effortLabel(effort: string): string {
  if (effort === "low") return translate("Quick");
  if (effort === "medium") return translate("Standard");
  if (effort === "high") return translate("Thorough");
  if (effort === "xhigh") return translate("More thorough");
  if (effort === "max") return translate("Most thorough");
  return effort;
}

// The house agent's notes say what each effort costs in credits.
function effortNote(effort: string, house: boolean): string | undefined {
  if (house && effort === "low") return translate("Thinks briefly. The fastest, and the fewest credits.");
  if (house && effort === "high") return translate("Thinks longer before it changes anything, and uses more credits.");
  if (house && effort === "max") return translate("Thinks as long as it needs. The slowest, and the most credits.");
  if (effort === "low") return translate("Thinks briefly. The fastest, for small changes.");
  if (effort === "medium") return translate("Thinks as much as most cuts need.");
  if (effort === "high") return translate("Thinks longer before it changes anything.");
  if (effort === "xhigh") return translate("Slower, for a cut with many parts.");
  if (effort === "max") return translate("Thinks as long as it needs. The slowest.");
  return undefined;
}

function withCost(note: string | undefined, cost: string | undefined): string | undefined {
  return note && cost ? `${note} ${cost}` : note ?? cost;
}

function autonomyChoices(agent: string | undefined) {
  const asksFirst =
    agent === "tulvox" || agent === "claude"
      ? translate("Shows you a plan, and edits once you approve it. Asks before anything else.")
      : translate("Asks before it changes the timeline, and before anything else.");
  return [
    { id: "plan", label: translate("Plan first"), note: asksFirst },
    { id: "edit", label: translate("Just edit"), note: translate("Edits the timeline, and you can take it back. Asks before it imports, renders or uses its own tools.") },
    { id: "all", label: translate("Just do it"), note: translate("Also imports, renders, changes settings and uses its own tools, without asking.") },
  ];
}

// `cost` is the turn's expected credits, given only for the house agent.
export function placeholderOf(agent: Harness | undefined, inThread: boolean, cost?: string): string {
  if (!agent) return translate("No agent is set up on this computer");
  const full = agent.name ?? agent.id;
  const name = full.length > 24 ? full.slice(0, 23).trimEnd() + "…" : full;
  if (agent.id === houseAgent && agent.status === "signin") return translate("Sign in to ask {name}", { name });
  if (agent.status === "ready" && cost) {
    return inThread ? translate("Reply to {name} · {cost}", { name, cost }) : translate("Ask {name} · {cost}", { name, cost });
  }
  if (agent.status === "ready") return inThread ? translate("Reply to {name}", { name }) : translate("Ask {name}. Type @ for a source", { name });
  return translate("{name} is not ready yet", { name });
}

interface ComposerProps {
  agent?: Harness;
  model?: ModelChoice;
  thread?: string;
  lastRun?: Json;
  // The house agent's credit guesses by effort, while it is ready.
  guesses?: Record<string, Guess>;
}

// A viewer's current picture, when its player can give one.
function grabOf(player: Player | undefined): (() => string) | undefined {
  const grab = (player as { grab?: () => string } | undefined)?.grab;
  return grab ? () => grab.call(player) : undefined;
}

export function Composer({ agent, model, thread, lastRun, guesses }: ComposerProps): ReactElement {
  const [text, setText] = useState("");
  const [pictures, setPictures] = useState<string[]>([]);
  const [mention, setMention] = useState<Mention | undefined>();
  const [dragging, setDragging] = useState(false);
  const [withContext, setWithContext] = useState(true);
  const box = useRef<HTMLTextAreaElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const caretAfter = useRef<number | undefined>(undefined);
  const spaceAt = useRef<number | undefined>(undefined);
  const sources = useApp((s) => s.sources);
  // Drawn again when a viewer comes or goes, for the attach menu.
  useView((s) => s.pv);
  const project = useApp((s) => s.project);
  const tl = useApp((s) => s.tl);
  const selected = useView((s) => s.sel.length);
  const marks = useView((s) => s.recIn !== undefined || s.recOut !== undefined);
  const effortPref = useChatPref("effort");
  const ready = agent?.status === "ready";
  const running = lastRun?.status === "running";
  const autonomy = autonomyOf(project);

  useEffect(() => {
    composerHooks.focus = () => box.current?.focus();
    composerHooks.fill = (value: string) => {
      setText(value);
      requestAnimationFrame(() => {
        const el = box.current;
        if (!el) return;
        el.focus();
        el.setSelectionRange(value.length, value.length);
      });
    };
  }, []);

  // Text entered without input events is still taken.
  useEffect(() => {
    const timer = setInterval(() => {
      const value = box.current?.value;
      if (value !== undefined) setText((t) => (t === value ? t : value));
    }, 500);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(200, el.scrollHeight)}px`;
    const caret = caretAfter.current;
    if (caret !== undefined) {
      caretAfter.current = undefined;
      el.focus();
      el.setSelectionRange(caret, caret);
    }
  }, [text]);

  const rows = mention ? mentionRows(Object.values(sources).map((s) => s.name), mention.q) : [];

  const addPicture = async (address: string) => {
    if (pictures.length >= maxPictures) {
      notify(translate("Four pictures at most"));
      return;
    }
    try {
      const small = await shrunk(address);
      setPictures((p) => [...p, small].slice(0, maxPictures));
      box.current?.focus();
    } catch {
      notify(translate("That picture could not be attached"), { bad: true });
    }
  };
  const addFiles = async (files: File[]) => {
    for (const file of files) {
      try {
        await addPicture(await readFile(file));
      } catch (error) {
        notify(error instanceof Error ? error.message : translate("That file could not be read"), { bad: true });
      }
    }
  };
  const onPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    const files = imageFiles(e.clipboardData.files);
    if (files.length === 0) return;
    e.preventDefault();
    void addFiles(files);
  };
  const hasFiles = (e: DragEvent) => [...e.dataTransfer.types].includes("Files");
  const onDrop = (e: DragEvent<HTMLDivElement>) => {
    setDragging(false);
    if (!hasFiles(e)) return;
    e.preventDefault();
    void addFiles(imageFiles(e.dataTransfer.files));
  };

  const changed = (value: string, caret: number) => {
    setText(value);
    setMention(mentionAt(value, caret));
  };
  const insert = (name: string) => {
    const el = box.current;
    if (!mention || !el) return;
    const put = withMention(text, mention.at, el.selectionStart ?? text.length, name);
    caretAfter.current = put.caret;
    spaceAt.current = put.caret;
    setMention(undefined);
    setText(put.text);
  };

  // An older per-computer "plan first" moves onto the project once.
  useEffect(() => {
    if (project && project.autonomy === undefined && chatPrefs().plan) patchProject({ autonomy: "plan" }).catch(() => undefined);
  }, [project]);

  const send = async () => {
    const prompt = text.trim();
    if (!prompt || running || !ready) return;
    const images = pictures;
    setText("");
    setPictures([]);
    setMention(undefined);
    const ok = await askAgent(prompt, thread, { context: withContext, images });
    if (!ok) {
      setText(prompt);
      setPictures(images);
    }
  };

  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    const caret = e.currentTarget.selectionStart;
    if (e.key === " " && spaceAt.current !== undefined && caret === spaceAt.current) {
      spaceAt.current = undefined;
      e.preventDefault();
      return;
    }
    spaceAt.current = undefined;
    if (mention && rows.length > 0) {
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        const step = e.key === "ArrowDown" ? 1 : rows.length - 1;
        setMention({ ...mention, i: (mention.i + step) % rows.length });
        return;
      }
      if (e.key === "Enter" || e.key === "Tab") {
        e.preventDefault();
        insert(rows[mention.i] ?? rows[0]);
        return;
      }
      if (e.key === "Escape") {
        e.preventDefault();
        setMention(undefined);
        return;
      }
    }
    if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void send();
    } else if (e.key === "Escape") {
      e.currentTarget.blur();
    }
  };

  const contextWhat = [tl?.name || translate("the timeline"), translate("playhead")];
  if (selected > 0) contextWhat.push(translate("{n} selected", { n: selected }));
  if (marks) contextWhat.push(translate("marks"));
  const efforts = model?.efforts ?? [];
  const effort = chosenEffort(model, effortPref);

  return (
    <div
      className={css.composer}
      data-drop={dragging || undefined}
      onDragOver={(e) => {
        if (!hasFiles(e)) return;
        e.preventDefault();
        setDragging(true);
      }}
      onDragLeave={() => setDragging(false)}
      onDrop={onDrop}
    >
      {pictures.length > 0 && (
        <div className={css.thumbs}>
          {pictures.map((src, i) => (
            <span key={i} className={css.attached}>
              <img className={css.thumb} src={src} alt={translate("Picture")} />
              <button type="button" className={css.unattach} aria-label={translate("Remove the picture")} onClick={() => setPictures((p) => p.filter((_, j) => j !== i))}>
                <Icon name="x" size={11} />
              </button>
            </span>
          ))}
        </div>
      )}
      {mention && rows.length > 0 && (
        <div className={css.mentions}>
          <div className={css.menuHeading}>{translate("Sources")}</div>
          <div role="listbox" aria-label={translate("Sources")}>
            {rows.map((name, i) => (
              <div
                key={name}
                role="option"
                aria-selected={i === mention.i}
                className={css.mentionRow}
                onMouseDown={(e) => {
                  e.preventDefault();
                  insert(name);
                }}
              >
                <Icon name="film" />
                <span>{name}</span>
              </div>
            ))}
          </div>
        </div>
      )}
      <textarea
        ref={box}
        className={css.input}
        rows={1}
        value={text}
        disabled={!ready}
        placeholder={placeholderOf(agent, Boolean(thread), guesses && costPhrase(guesses[effort]))}
        aria-label={translate("Message to the agent")}
        onChange={(e) => changed(e.target.value, e.target.selectionStart ?? e.target.value.length)}
        onKeyDown={onKey}
        onPaste={onPaste}
        onBlur={() => setTimeout(() => setMention(undefined), 120)}
      />
      <input
        ref={fileInput}
        type="file"
        accept="image/*"
        multiple
        hidden
        onChange={(e) => {
          void addFiles(imageFiles(e.target.files ?? []));
          e.target.value = "";
        }}
      />
      <div className={css.composerBar}>
        <Menu
          side="top"
          tip={translate("Attach")}
          items={[
            { label: translate("The frame on the timeline viewer"), icon: "timeline", disabled: !grabOf(players.record), select: () => void addPicture(grabOf(players.record)?.() ?? "") },
            { label: translate("The frame on the source viewer"), icon: "film", disabled: !grabOf(players.source), select: () => void addPicture(grabOf(players.source)?.() ?? "") },
            { label: translate("A picture…"), icon: "image", select: () => fileInput.current?.click() },
          ]}
          trigger={
            <button type="button" className={`icon-btn ${css.attach}`} aria-label={translate("Attach")} disabled={!ready}>
              <Icon name="plus" />
            </button>
          }
        />
        <button
          type="button"
          className={css.contextSwitch}
          aria-pressed={withContext}
          data-tip={withContext ? translate("Goes along: {what}. Click to leave it out.", { what: contextWhat.join(", ") }) : translate("Click to send where you are with the message")}
          title={withContext ? translate("Goes along: {what}. Click to leave it out.", { what: contextWhat.join(", ") }) : translate("Click to send where you are with the message")}
          onClick={() => setWithContext(!withContext)}
        >
          {withContext ? (
            <>
              {tl?.name || translate("Timeline")}
              {selected > 0 && <em> {translate("{n} selected", { n: selected })}</em>}
            </>
          ) : (
            translate("No context")
          )}
        </button>
        <ChoicePicker
          small
          side="top"
          tip={translate("How far it goes without asking you")}
          heading={translate("On its own")}
          label={autonomyChoices(agent?.id).find((c) => c.id === autonomy)?.label ?? ""}
          value={autonomy}
          choices={autonomyChoices(agent?.id)}
          pick={(id) => {
            if (id !== autonomy) patchProject({ autonomy: id }).catch(() => notify(translate("That did not work"), { bad: true }));
          }}
        />
        {efforts.length > 0 && (
          <ChoicePicker
            small
            side="top"
            tip={translate("How long it thinks")}
            heading={translate("How long it thinks")}
            label={effortLabel(effort)}
            value={effort}
            choices={efforts.map((e) => ({ id: e, label: effortLabel(e), note: withCost(effortNote(e, agent?.id === houseAgent), guesses && costNote(guesses[e])) }))}
            pick={(id) => saveChatPrefs({ effort: id })}
          />
        )}
        <span className={css.gap} />
        {running ? (
          <IconButton icon="stop" label={translate("Stop")} className={css.send} onClick={() => void cancelRun(String(lastRun?.id)).catch(() => notify(translate("That did not work"), { bad: true }))} />
        ) : (
          <IconButton
            icon="arrow-up"
            label={translate("Send")}
            tip={guesses ? translate("Send. {cost}", { cost: costSentence(guesses[effort]) }) : undefined}
            tipKey="Enter"
            className={css.send}
            disabled={!text.trim() || !ready}
            onClick={() => void send()}
          />
        )}
      </div>
    </div>
  );
}
