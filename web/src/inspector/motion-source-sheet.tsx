// A motion clip's composition files edited with a live picture of one
// frame; saving writes a new revision of the composition for the clip.
import { useEffect, useId, useState, type ReactElement } from "react";
import { runNamedOp } from "../edits/catalog";
import { motionFilePath, readMotionFile, useMotionSource, type MotionFile } from "../edits/motion-library";
import { translate } from "../i18n/language";
import { Button, Fault, TextField } from "../kit/controls";
import { errorSentence } from "../kit/failure";
import { Select } from "../kit/select";
import { Sheet } from "../kit/sheet";
import type { Clip } from "../lib/records";
import { useApp } from "../state/store";
import { players } from "../view/view";
import css from "./inspector.module.css";

const previewPause = 450;
const textFile = /\.(html?|m?js|css|json|svg|txt)$/i;

export function editableFiles(files: readonly MotionFile[] | undefined): string[] {
  return (files ?? []).map(motionFilePath).filter((path) => textFile.test(path) && !path.startsWith("lib/"));
}

// The backend's words out of its {"error": "..."} answer.
export function backendWords(body: string): string {
  try {
    const parsed = JSON.parse(body);
    if (parsed && typeof parsed.error === "string") return parsed.error;
  } catch {
    // Not JSON: the text is the message.
  }
  return body.replace(/^\{\s*"error"\s*:\s*"/, "").replace(/"\s*\}\s*$/, "");
}

const failed = (error: unknown) => errorSentence(error, translate("That did not work"));

type Motion = NonNullable<Clip["motion"]>;

export function MotionSourceSheet({ clip, onClose }: { clip: Clip & { motion: Motion }; onClose: () => void }): ReactElement {
  const name = clip.motion.name;
  const textId = useId();
  const tlId = useApp((s) => s.tl?.id);
  const source = useMotionSource(name);
  const [g] = useState(() => {
    const at = Math.round(players.record?.clock.get() ?? clip.at) - clip.at;
    return Math.min(Math.max(0, at), Math.max(0, clip.len - 1));
  });
  const [path, setPath] = useState("index.html");
  const [text, setText] = useState<string>();
  const [loaded, setLoaded] = useState<string>();
  const [picture, setPicture] = useState("");
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    let live = true;
    setText(undefined);
    setLoaded(undefined);
    readMotionFile(name, path).then(
      (answer) => {
        if (!live) return;
        setText(answer.text ?? "");
        setLoaded(answer.text ?? "");
      },
      (e) => live && setError(failed(e)),
    );
    return () => {
      live = false;
    };
  }, [name, path]);

  useEffect(() => {
    if (text === undefined) return undefined;
    let live = true;
    const timer = setTimeout(async () => {
      try {
        const response = await fetch("api/motion/preview", {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ tl: tlId, clip: clip.id, path, content: text, f: g }),
        });
        if (!response.ok) {
          const words = backendWords(await response.text());
          if (live) setError(words);
          return;
        }
        const blob = await response.blob();
        if (!live) return;
        setError("");
        setPicture(URL.createObjectURL(blob));
      } catch (e) {
        if (live) setError(failed(e));
      }
    }, previewPause);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [text, path, clip.id, tlId, g]);

  // Each picture's address is released once a newer one shows, and on closing.
  useEffect(() => (picture ? () => URL.revokeObjectURL(picture) : undefined), [picture]);

  const save = async () => {
    if (text === undefined || text === loaded) return onClose();
    setSaving(true);
    const result = await runNamedOp("motion.edit_source", { clip: clip.id, path, content: text });
    setSaving(false);
    if (result) onClose();
  };

  const footer = (
    <>
      <Button onClick={onClose}>{translate("Cancel")}</Button>
      <Button variant="primary" disabled={saving || text === undefined} onClick={() => void save()}>
        {saving ? translate("Saving…") : translate("Save")}
      </Button>
    </>
  );
  return (
    <Sheet open close={onClose} wide="max" title={translate("Source · {name}", { name })} footer={footer}>
      <div className={css.code}>
        <div className={css.editor}>
          <Select label={translate("File")} value={path} options={editableFiles(source?.files).map((p) => ({ value: p, label: p }))}
            change={setPath} />
          <TextField id={textId} label={translate("The text of {path}", { path })} value={text ?? ""} multiline rows={22}
            change={setText} inputClass={css.mono} />
        </div>
        <div className={css.preview}>
          <div className={css.frame}>{picture && <img src={picture} alt={translate("Frame {current} as typed", { current: g })} />}</div>
          {error ? (
            <Fault className={css.bad} text={error} />
          ) : (
            <p className={css.note}>{translate("Frame {n} of {total}, as typed", { n: g + 1, total: clip.len })}</p>
          )}
        </div>
      </div>
    </Sheet>
  );
}
