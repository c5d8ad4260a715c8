#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program with the given switches
# (for example -B for an unattended Benchmark All). Run logs go to the current directory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
exec "$here/build/app/StrToInt32" "$@"
