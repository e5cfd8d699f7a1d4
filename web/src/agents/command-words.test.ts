import { describe, expect, it } from "vitest";
import { commandWords } from "./command-words";

describe("the agent command as words", () => {
  it.each([
    ["  node   agent.mjs  --acp  ", ["node", "agent.mjs", "--acp"]],
    ["", []],
    ["   \t ", []],
    [`node "/my agents/a.mjs" 'it''s'`, ["node", "/my agents/a.mjs", "its"]],
    [`run --name="Ada Lovelace" x`, ["run", "--name=Ada Lovelace", "x"]],
    [String.raw`run /my\ agents/a.mjs`, ["run", "/my agents/a.mjs"]],
    [String.raw`run "say \"hi\" \\ \n"`, ["run", String.raw`say "hi" \ \n`]],
    [`run 'no $HOME; rm -rf ~' ""`, ["run", "no $HOME; rm -rf ~", ""]],
    [`run a|b && c`, ["run", "a|b", "&&", "c"]],
  ])("%j", (text, want) => {
    expect(commandWords(text)).toEqual(want);
  });

  it.each([`run "open`, `run 'open`, "run \\"])("%j leaves a quote or escape open", (text) => {
    expect(commandWords(text)).toBeUndefined();
  });
});
