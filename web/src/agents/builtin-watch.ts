// The built-in agent runs on Claude Code: this watch follows Claude Code's
// set-up and, asked to, installs it once.
import { useCallback, useEffect, useRef, useState } from "react";
import { listen, rerunsOn } from "../loading/events";
import { coalescing, get, post } from "../state/requests";
import { readAgents } from "../loading/runs";
import { builtinState, type BuiltinState, type ClaudeState } from "./agent-labels";

export const builtinPollMs = 10_000;
export const slowAfterMs = 120_000;

const readClaude = coalescing(() => get<ClaudeState>("agents/claude/setup"));

const install = () => post("agents/claude/install", {}).catch(() => undefined);

export interface BuiltinSetup {
  state: BuiltinState;
  slow: boolean;
  retry: () => void;
}

export function useBuiltinSetup(auto: boolean): BuiltinSetup {
  const [record, setRecord] = useState<ClaudeState | undefined>(undefined);
  const [slow, setSlow] = useState(false);
  const installed = useRef(false);

  // A failed read leaves the state as it was.
  const read = useCallback(async (): Promise<void> => {
    const answer = await readClaude().catch(() => undefined);
    if (answer && typeof answer === "object") setRecord(answer);
  }, []);

  useEffect(() => {
    void read();
    const timer = setInterval(() => void read(), builtinPollMs);
    const stop = listen((event) => {
      if (rerunsOn(event)) void read();
    });
    return () => {
      clearInterval(timer);
      stop();
    };
  }, [read]);

  // The first record that is nothing yet starts the one install.
  useEffect(() => {
    if (!auto || !record || installed.current) return;
    if (record.installed || record.installing || record.error) return;
    installed.current = true;
    void install().then(read);
  }, [auto, record, read]);

  const state = builtinState(record, auto);

  useEffect(() => {
    if (state === "ready") readAgents().catch(() => undefined);
    if (state !== "installing") {
      setSlow(false);
      return undefined;
    }
    const timer = setTimeout(() => setSlow(true), slowAfterMs);
    return () => clearTimeout(timer);
  }, [state]);

  const retry = useCallback(() => {
    void install().then(read);
  }, [read]);

  return { state, slow, retry };
}
