// The Settings sheet's agents: the built-in agent when the backend lists it,
// then each outside agent with its set-up and the one thing to do next.
import type { ReactElement, ReactNode } from "react";
import { useChatPref } from "../state/chat-prefs";
import { removeRuntime } from "../loading/load";
import { chosenHarness, type Harness } from "../loading/runs";
import { useApp } from "../state/store";
import { AgentMark } from "../chat/chat-panel";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { messageText } from "../kit/failure";
import { notifyFailure } from "../kit/notices";
import { agentLabel, agentNeeds, builtinStateText, houseAgent, type AgentSetup } from "./agent-labels";
import { useBuiltinSetup } from "./builtin-watch";
import { makeDefault, setupAction, useAgentSetups } from "./setup-poll";
import css from "./agents.module.css";

// The agent the chat starts with.
function useDefaultAgent(): string | undefined {
  const harness = useChatPref("harness");
  const harnesses = useApp((s) => s.harnesses) as Harness[];
  const defaultHarness = useApp((s) => s.defaultHarness);
  return chosenHarness(harnesses, defaultHarness, { harness })?.id;
}

interface RowProps {
  mark: ReactNode;
  name: string;
  isDefault: boolean;
  line: string;
  state?: string;
  children?: ReactNode;
}

function AgentRow({ mark, name, isDefault, line, state, children }: RowProps): ReactElement {
  return (
    <li className={css.agent}>
      {mark}
      <div className={css.agentName}>
        <span>
          {name}
          {isDefault && <span className={css.tag}>{translate("Default")}</span>}
        </span>
        <span className={css.line}>{line}</span>
      </div>
      <span className={css.state}>{state}</span>
      <span className={css.agentButtons}>{children}</span>
    </li>
  );
}

function UseButton({ id }: { id: string }): ReactElement {
  return (
    <Button size="sm" variant="quiet" tip={translate("The agent the chat starts with")} onClick={() => void makeDefault(id)}>
      {translate("Use")}
    </Button>
  );
}

function HouseRow({ harness, isDefault }: { harness: Harness; isDefault: boolean }): ReactElement {
  if (harness.status !== "ready") return <HouseSetupRow harness={harness} isDefault={isDefault} />;
  return (
    <AgentRow
      mark={<AgentMark agent={harness} />}
      name="Tulvo Edit"
      isDefault={isDefault}
      line={translate("With your tulvolabs account")}
      state={translate("Signed in")}
    >
      {!isDefault && <UseButton id={houseAgent} />}
    </AgentRow>
  );
}

// Not ready yet: how its set-up goes, which it starts itself as the default.
function HouseSetupRow({ harness, isDefault }: { harness: Harness; isDefault: boolean }): ReactElement {
  const { state, slow, retry } = useBuiltinSetup(isDefault);
  return (
    <AgentRow mark={<AgentMark agent={harness} />} name="Tulvo Edit" isDefault={isDefault} line={builtinStateText(state, slow).text}>
      {state === "failed" && <Button size="sm" onClick={retry}>{translate("Try again")}</Button>}
      {!isDefault && <UseButton id={houseAgent} />}
    </AgentRow>
  );
}

function stateWord(record: AgentSetup): string | undefined {
  if (record.installing) return translate("Installing");
  if (record.signing_in) return translate("In your browser");
  if (record.installed && record.signed_in) return translate("Signed in");
  if (record.installed) return translate("Installed");
  return undefined;
}

function remove(id: string): void {
  removeRuntime(id).catch((error) => notifyFailure(error, translate("That did not work")));
}

function SetupRow({ record, isDefault }: { record: AgentSetup; isDefault: boolean }): ReactElement {
  const label = agentLabel(record.id, record.name);
  const said = record.error ? messageText(record.error) : agentNeeds(record.id);
  const line = [said, record.version].filter(Boolean).join(" · ");
  return (
    <AgentRow mark={<AgentMark agent={{ id: record.id, name: label }} />} name={label} isDefault={isDefault} line={line} state={stateWord(record)}>
      {!record.installed && !record.installing && (
        <Button size="sm" onClick={() => void setupAction(record.id, "install")}>{translate("Install")}</Button>
      )}
      {record.installed && !record.signed_in && !record.signing_in && (
        <Button size="sm" onClick={() => void setupAction(record.id, "login")}>{translate("Sign in")}</Button>
      )}
      {record.installed && !isDefault && <UseButton id={record.id} />}
      {record.own && (
        <Button size="sm" variant="quiet" onClick={() => remove(record.id)}>{translate("Remove")}</Button>
      )}
    </AgentRow>
  );
}

export function AgentList(): ReactElement | null {
  const records = useAgentSetups();
  const house = useApp((s) => (s.harnesses as Harness[]).find((h) => h.id === houseAgent));
  const chosen = useDefaultAgent();
  if (!records) return null;
  return (
    <ul className={css.agents} aria-label={translate("Agents")}>
      {house && <HouseRow harness={house} isDefault={chosen === houseAgent} />}
      {records.map((r) => (
        <SetupRow key={r.id} record={r} isDefault={chosen === r.id} />
      ))}
    </ul>
  );
}
