// How Claude Code's records read on the editor's side.

const kinds = {
  Read: "read", NotebookRead: "read", Glob: "search", Grep: "search", LS: "search", ToolSearch: "search",
  Edit: "edit", MultiEdit: "edit", Write: "edit", NotebookEdit: "edit",
  Bash: "execute", BashOutput: "execute", KillShell: "execute", Monitor: "execute",
  WebFetch: "fetch", WebSearch: "fetch",
  Agent: "think", Task: "think", TodoWrite: "think", Skill: "read",
};

// The ACP kind of a tool; the editor's own tools and other MCP tools are "other".
export function kindOf(tool) {
  return kinds[tool] || "other";
}

// A tool call's title: the editor's tools by their MCP name, which the
// editor recognises, the others with what they act on.
export function titleOf(tool, input) {
  const i = input || {};
  if (tool.startsWith("mcp__")) return tool;
  if (tool === "Bash") return i.command ? `Run ${i.command}` : "Run a command";
  if (i.file_path) return `${tool} ${i.file_path}`;
  if (tool === "WebFetch" && i.url) return `Fetch ${i.url}`;
  if ((tool === "Grep" || tool === "Glob" || tool === "WebSearch") && (i.pattern || i.query))
    return `${tool} ${i.pattern || i.query}`;
  return tool;
}

// An ACP prompt's blocks as Claude Code's message content, text and images
// (the kinds the script offers); null where a block is no content block.
export function contentOf(blocks) {
  if (!Array.isArray(blocks)) return null;
  const content = [];
  for (const b of blocks) {
    if (typeof b !== "object" || b === null || typeof b.type !== "string") return null;
    if (b.type === "text") {
      if (typeof b.text !== "string") return null;
      content.push({ type: "text", text: b.text });
    } else if (b.type === "image") {
      if (typeof b.data !== "string" || typeof b.mimeType !== "string") return null;
      content.push({ type: "image", source: { type: "base64", media_type: b.mimeType, data: b.data } });
    }
  }
  return content;
}

// Claude Code's model list as the editor's model options.
export function modelsOf(list) {
  return (list || []).map((m) => ({
    id: m.value,
    name: m.displayName || m.value,
    note: m.description || "",
    ...(m.supportedEffortLevels?.length ? { efforts: m.supportedEffortLevels } : {}),
  }));
}

// The account: "login" for a subscription sign-in with its plan, "key" for
// an API key, "none" otherwise.
export function accountOf(a) {
  a = a || {};
  if (a.subscriptionType || a.tokenSource === "claude.ai" || a.tokenSource === "oauth")
    return { plan: a.subscriptionType || "", source: "login" };
  if (a.apiKeySource && a.apiKeySource !== "none") return { plan: "", source: "key" };
  return { plan: "", source: "none" };
}

// The ACP stop reason of a turn's result; empty for a failure.
export function stopOf(result, cancelled) {
  if (cancelled) return "cancelled";
  if (result.subtype === "error_max_turns") return "max_turn_requests";
  if (result.subtype === "success" && !result.is_error)
    return result.stop_reason === "max_tokens" ? "max_tokens" : result.stop_reason === "refusal" ? "refusal" : "end_turn";
  return "";
}

// The prompt answer's _meta: the turn's tokens and how full the context is.
export function usageOf(result, context) {
  const u = result.usage || {};
  const tokens = {
    input: (u.input_tokens || 0) + (u.cache_creation_input_tokens || 0),
    cached: u.cache_read_input_tokens || 0,
    output: u.output_tokens || 0,
    searches: u.server_tool_use?.web_search_requests || 0,
  };
  const size = Math.max(0, ...Object.values(result.modelUsage || {}).map((m) => m.contextWindow || 0));
  const used = context || 0;
  return { tokens, ...(size > 0 ? { usage: { used, size, pct: Math.round((used / size) * 1000) / 10 } } : {}) };
}
