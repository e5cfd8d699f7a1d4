// The dialog that adds the artist's own agent: a name and the command that
// starts it.
import { useState, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { notify, notifyFailure } from "../kit/notices";
import { Sheet, SheetNote, SheetRow } from "../kit/sheet";
import { setThread } from "../view/view";
import { commandWords } from "./command-words";
import { saveChatPrefs } from "../state/chat-prefs";
import { addCustomAgent } from "./custom-agents";

export function AddAgentDialog({ open, close }: { open: boolean; close: () => void }): ReactElement {
  const [name, setName] = useState("");
  const [command, setCommand] = useState("");
  const [adding, setAdding] = useState(false);
  const words = commandWords(command);
  const ready = name.trim() !== "" && words !== undefined && words.length > 0;

  const add = async () => {
    const trimmed = name.trim();
    if (!trimmed || !words || words.length === 0) return;
    setAdding(true);
    try {
      const id = await addCustomAgent(trimmed, words[0], words.slice(1));
      if (id) saveChatPrefs({ harness: id });
      setThread(undefined);
      notify(translate("{name} added", { name: trimmed }));
      setName("");
      setCommand("");
      close();
    } catch (error) {
      notifyFailure(error, translate("The agent was not added"));
    } finally {
      setAdding(false);
    }
  };

  return (
    <Sheet
      open={open}
      close={close}
      title={translate("Add your own agent")}
      footer={
        <>
          <Button variant="quiet" onClick={close}>{translate("Cancel")}</Button>
          <Button variant="primary" disabled={adding || !ready} onClick={() => void add()}>{translate("Add")}</Button>
        </>
      }
    >
      <SheetNote
        text={translate(
          "Any agent that speaks ACP (the Agent Client Protocol) on stdin and stdout: the editor starts it with this command, and what it changes comes back as a proposal.",
        )}
      />
      <SheetRow label={<label htmlFor="add-agent-name">{translate("Name")}</label>}>
        <input
          id="add-agent-name"
          className="field-input"
          type="text"
          placeholder={translate("My agent")}
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
      </SheetRow>
      <SheetRow label={<label htmlFor="add-agent-command">{translate("Command")}</label>}>
        <input
          id="add-agent-command"
          data-secret
          className="field-input"
          type="text"
          placeholder={translate("my-agent --acp")}
          spellCheck={false}
          value={command}
          onChange={(e) => setCommand(e.target.value)}
        />
        {words === undefined && <p className="sheet-note">{translate("A quote in the command is not closed.")}</p>}
      </SheetRow>
    </Sheet>
  );
}
