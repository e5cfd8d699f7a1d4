// The environment Claude Code runs with: only what it needs to run, reach
// the network, find its own settings and sign-in, and what the editor gives
// agents. Nothing else of the backend's environment (keys, tokens and
// settings of other programs) reaches it.
const names = new Set([
  "PATH", "HOME", "USER", "LOGNAME", "SHELL", "LANG", "LANGUAGE", "TZ", "TERM", "TMPDIR",
  "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY", "http_proxy", "https_proxy", "no_proxy",
  "NODE_EXTRA_CA_CERTS", "SSL_CERT_FILE", "SSL_CERT_DIR",
  "DISABLE_TELEMETRY", "DISABLE_ERROR_REPORTING",
  // What the editor tells every agent.
  "TULVO_URL", "TULVO_TOKEN", "TULVO_CLIENT", "TULVO_PROJECT_ID", "TULVO_SESSIONS",
]);
const prefixes = ["LC_", "XDG_", "ANTHROPIC_", "CLAUDE_CODE_", "CLAUDE_CONFIG_DIR"];

export function claudeEnv(env) {
  const out = {};
  for (const [name, value] of Object.entries(env))
    if (value !== undefined && (names.has(name) || prefixes.some((p) => name.startsWith(p)))) out[name] = value;
  return out;
}
