// tulvo-backend mcp-stdio <url>: a thread's MCP endpoint for an agent
// program that reaches MCP servers only as a child process speaking
// JSON-RPC on its standard input and output.
#pragma once

#include <string>

namespace tulvo::backend {

// Posts each line of standard input to the url, as it is, and writes each
// answer that carries a body as one line on standard output; a failed
// exchange is one line on standard error. Returns the exit status (0)
// once the input ends. TULVO_TOKEN, when set, is the bearer token.
int MCPStdio(const std::string& url);

}  // namespace tulvo::backend
