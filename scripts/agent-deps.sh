#!/usr/bin/env bash
# Installs the test agent's npm packages (the ACP SDK) from its lock file,
# only when they are missing or older than it.
set -euo pipefail
cd "$(dirname "$0")/../internal/server/agent/acp/testagent"
if [ -f node_modules/.package-lock.json ] && [ ! package-lock.json -nt node_modules/.package-lock.json ]; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "agent-deps: npm is missing; install Node.js 20.19 or newer" >&2
  exit 1
fi
npm ci --no-audit --no-fund </dev/null
