// An MCP client on the official SDK that runs a list of steps against one
// endpoint and prints one JSON line per step, for the backend's tests.
// Usage: node client.mjs <url> <bearer token> <steps as JSON> [<backend>]
// With a backend program, the client reaches the endpoint over standard
// input and output through that program's mcp-stdio bridge, the token in
// TULVO_TOKEN, as an agent that speaks MCP only to a child process does.
// The client connects first; a step is {"do":"hello"} (what the server
// said it is), {"do":"list"}, {"do":"ping"} or
// {"do":"call","name":..,"arguments":{..},"progress":true}.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [url, token, stepsText, backend] = process.argv.slice(2);
const steps = JSON.parse(stepsText);
const transport = backend
  ? new StdioClientTransport({
      command: backend,
      args: ["mcp-stdio", url],
      env: { TULVO_TOKEN: token },
    })
  : new StreamableHTTPClientTransport(new URL(url), {
      requestInit: { headers: { Authorization: `Bearer ${token}` } },
    });
const client = new Client({ name: "tulvo-test", version: "1.0.0" });
const say = (line) => process.stdout.write(JSON.stringify(line) + "\n");

async function run(step) {
  switch (step.do) {
    case "hello":
      return {
        server: client.getServerVersion(),
        instructions: client.getInstructions(),
        protocolVersion: transport.protocolVersion,
      };
    case "list":
      return await client.listTools();
    case "ping":
      return await client.ping();
    case "call": {
      const progress = [];
      const options = { timeout: 120000 };
      if (step.progress) options.onprogress = (p) => progress.push(p);
      const result = await client.callTool(
        { name: step.name, arguments: step.arguments ?? {} },
        undefined,
        options,
      );
      return { result, progress };
    }
    default:
      throw new Error(`no step ${step.do}`);
  }
}

try {
  await client.connect(transport);
} catch (e) {
  say({ error: String(e?.message ?? e), code: e?.code ?? null });
  process.exit(1);
}
for (const step of steps) {
  try {
    say({ ok: await run(step) });
  } catch (e) {
    say({ error: String(e?.message ?? e), code: e?.code ?? null });
  }
}
await client.close().catch(() => {});
