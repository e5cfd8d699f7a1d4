#!/usr/bin/env bash
# Installs the npm packages of a folder of the repository (the page, the
# test agent) from its lock file, only when they are missing or older than it.
set -euo pipefail
folder="$1"
cd "$(dirname "$0")/../$folder"
if [ -f node_modules/.package-lock.json ] && [ ! package-lock.json -nt node_modules/.package-lock.json ]; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "npm-deps ($folder): npm is missing; install Node.js 20.19 or newer" >&2
  exit 1
fi
npm ci --no-audit --no-fund </dev/null
