// The least an ACP agent on the two SDKs does for a turn, as a floor for the
// built-in agent script: the prompt's text on to Claude Code (the program at
// EDITOR_CLAUDE_PATH) through the maker's SDK, its text back as one update and
// its result as the prompt's answer, over the script's own stdio transport.
// One session; nothing checked, mapped or kept.
import { agent, methods } from "@agentclientprotocol/sdk";
import { query } from "@anthropic-ai/claude-agent-sdk";
import { inbox } from "../inbox.mjs";
import { stdioStream } from "../stdio.mjs";

const input = inbox();
let client = null;
let finish = null;

async function pump(claude) {
  for await (const message of claude) {
    if (message.type === "assistant")
      for (const block of message.message.content)
        if (block.type === "text")
          client.notify(methods.client.session.update, {
            sessionId: "s",
            update: { sessionUpdate: "agent_message_chunk", content: block },
          });
    if (message.type === "result") finish();
  }
}

agent({ name: "forwarder" })
  .onConnect((connection) => (client = connection.client))
  .onRequest(methods.agent.session.prompt, (params) => params, async ({ params }) => {
    await new Promise((resolve) => {
      finish = resolve;
      input.push({ type: "user", message: { role: "user", content: params.prompt }, parent_tool_use_id: null, session_id: "s" });
    });
    return { stopReason: "end_turn" };
  })
  .onRequest(methods.agent.initialize, async () => ({ protocolVersion: 1 }))
  .onRequest(methods.agent.session.new, async ({ params }) => {
    const claude = query({ prompt: input, options: { pathToClaudeCodeExecutable: process.env.EDITOR_CLAUDE_PATH, cwd: params.cwd, includePartialMessages: true } });
    await claude.initializationResult();
    pump(claude);
    return { sessionId: "s" };
  })
  .connect(stdioStream(process.stdin, process.stdout))
  .closed.then(() => process.exit(0));
