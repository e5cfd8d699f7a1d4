// Report a problem: the artist's words with the version, the system and the
// tail of the backend's log, shown exactly as they will go.
import { useEffect, useRef, useState, type ReactElement } from "react";
import { get, post } from "../state/requests";
import { translate } from "../i18n/language";
import { Button, Fault } from "../kit/controls";
import { errorTitle } from "../kit/failure";
import { notify } from "../kit/notices";
import { Sheet, SheetNote, SheetSection } from "../kit/sheet";
import { closeHelp, useHelp } from "../flows/keys-sheet";
import css from "./privacy.module.css";

export interface ReportPreview {
  version?: string;
  mode?: string;
  system?: string;
  os?: string;
  arch?: string;
  log?: string;
  sends?: boolean;
}

// The words stay between openings until a report goes.
let keptWords = "";

export function ReportSheet(): ReactElement | null {
  const shown = useHelp().report;
  return shown ? <ReportForm /> : null;
}

function ReportForm(): ReactElement {
  const [preview, setPreview] = useState<ReportPreview | undefined>(undefined);
  const [words, setWords] = useState(keptWords);
  const [error, setError] = useState("");
  const [sending, setSending] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    let live = true;
    get<ReportPreview>("report")
      .then((answer) => live && setPreview(answer ?? {}))
      .catch((failure) => live && setError(errorTitle(failure, translate("The editor couldn’t read its log. Try again in a moment."))));
    return () => {
      live = false;
    };
  }, []);

  const type = (text: string) => {
    keptWords = text;
    setWords(text);
  };
  const canSend = preview?.sends === true && words.trim() !== "" && !sending;
  const send = async () => {
    if (!canSend) return;
    setSending(true);
    setError("");
    try {
      await post("report", { words, log: preview?.log ?? "" });
      keptWords = "";
      closeHelp();
      notify(translate("Report sent"), { line: translate("Thank you for telling us.") });
    } catch (failure) {
      setError(errorTitle(failure, translate("The report didn’t reach tulvolabs. Try again in a moment.")));
    } finally {
      setSending(false);
    }
  };

  const footer = (
    <>
      <Button variant="quiet" onClick={closeHelp}>{translate("Cancel")}</Button>
      <Button variant="primary" aria-disabled={!canSend || undefined} onClick={() => void send()}>
        {sending ? translate("Sending…") : translate("Send")}
      </Button>
    </>
  );
  return (
    <Sheet open close={closeHelp} title={translate("Report a problem")} wide footer={footer} focus={area}>
      <SheetSection label={translate("What happened?")}>
        <textarea
          ref={area}
          className={`field-input ${css.words}`}
          rows={4}
          aria-label={translate("What happened?")}
          placeholder={translate("What you did, what you saw, and what you expected.")}
          value={words}
          onChange={(e) => type(e.target.value)}
        />
      </SheetSection>
      <SheetSection label={translate("What’s sent")}>
        {preview ? (
          <dl className={css.pairs}>
            <div className={css.pair}>
              <dt>tulvolabs</dt>
              <dd>{`${preview.version ?? ""} · ${preview.mode === "lite" ? translate("Lite") : translate("Pro")}`}</dd>
            </div>
            <div className={css.pair}>
              <dt>{translate("System")}</dt>
              <dd>{`${preview.system ?? ""} · ${preview.os ?? ""} ${preview.arch ?? ""}`}</dd>
            </div>
            <div className={css.pair}>
              <dt>{translate("Log")}</dt>
              <dd>
                {preview.log ? (
                  <pre className={css.log} tabIndex={0}>{preview.log}</pre>
                ) : (
                  translate("Nothing in the log yet.")
                )}
              </dd>
            </div>
          </dl>
        ) : (
          !error && <p className="sheet-note">{translate("Reading the log…")}</p>
        )}
      </SheetSection>
      <SheetNote text={translate("Your words and what’s above go to tulvolabs when you press Send, and nothing else. Paths, file names and email addresses in the log are already hidden.")} />
      {preview?.sends === false && <Fault text={translate("This computer is set to send nothing to tulvolabs.")} />}
      {error && <Fault text={error} />}
    </Sheet>
  );
}
