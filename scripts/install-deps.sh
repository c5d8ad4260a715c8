#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need; as root it installs them
# itself, otherwise it prints the command to run.
set -euo pipefail

# chromium: the tests open the HTML report in it, as a user would.
# slurm-wlm, munge: the cluster commands' test starts a single-node Slurm of its own.
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
          libbenchmark-dev qt6-base-dev libgl-dev fonts-dejavu-core chromium jq
          dpkg-dev lintian desktop-file-utils appstream bash-completion man-db
          slurm-wlm munge)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
