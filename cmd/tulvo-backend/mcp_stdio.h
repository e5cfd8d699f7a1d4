// tulvo-backend mcp-stdio <url>: a thread's MCP endpoint for an agent
// program that reaches MCP servers only as a child process speaking
// JSON-RPC on its standard input and output.
#pragma once

#include <string>

namespace tulvo::backend {

// Posts each line of standard input to the url, as it is, and writes each
// answer that carries a body as one line on standard output. An answer that
// is no JSON-RPC message (a refusal page, a body that does not parse) and an
// exchange with no answer within TULVO_MCP_TIMEOUT seconds (default an hour)
// are written as a JSON-RPC error under the request's id; a failed exchange,
// or one whose line gives no id, is one line on standard error. Returns 0
// once the input ends, 1 after a line over 64 MiB that gives no id to
// answer. TULVO_TOKEN, when set, is the bearer token.
int MCPStdio(const std::string& url);

}  // namespace tulvo::backend
