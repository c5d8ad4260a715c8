#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR under /usr and runs the installed programs with the
# build and source trees out of reach (a private mount namespace lays an empty folder over each):
#   installed-programs.sh BUILD_DIR SOURCE_DIR APPLICATION_ID WITH_WINDOW [benchmark-all]
# With benchmark-all the installed window also runs Benchmark All (-B) over every entry, which
# takes minutes.
# Exit code 77 (skipped) where the system gives no mount namespace to hide the trees in.
set -euo pipefail
build_dir=$(realpath "$1")
source_dir=$(realpath "$2")
application_id=$3
with_window=$4
benchmark_all=${5:-}

if [ -z "${S32_TREES_HIDDEN:-}" ]; then
  if ! unshare -rm true 2>/dev/null && ! unshare -m true 2>/dev/null; then
    echo "no mount namespace to hide the build tree in" >&2
    exit 77
  fi
  root=$(mktemp -d)
  trap 'rm -rf "$root"' EXIT
  DESTDIR=$root cmake --install "$build_dir" --prefix /usr >/dev/null
  hide="mount -t tmpfs none '$build_dir' && mount -t tmpfs none '$source_dir'"
  # The script itself lives in the source tree: a copy runs once the trees are hidden.
  cp "$0" "$root/installed-programs.sh"
  # The candidate SDK is installed once the sources have it.
  with_sdk=$([ -d "$source_dir/include/strtoint32" ] && echo ON || echo OFF)
  run="export S32_TREES_HIDDEN=1 S32_ROOT='$root' S32_WITH_SDK=$with_sdk; $hide"
  run+=" && exec bash '$root/installed-programs.sh' $*"
  if unshare -rm true 2>/dev/null; then
    unshare -rm bash -c "$run"
  else
    unshare -m bash -c "$run"
  fi
  exit
fi

root=$S32_ROOT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# A tree inside the other is gone altogether.
for tree in "$build_dir" "$source_dir"; do
  [ -z "$(ls -A "$tree" 2>/dev/null)" ] || fail "$tree is not hidden"
done

prefix=$root/usr
expected=(bin/strtoint32-cli share/man/man1/strtoint32-cli.1
          share/bash-completion/completions/strtoint32-cli)
programs="strtoint32-cli"
if [ "$with_window" = ON ]; then
  expected+=(bin/StrToInt32 share/man/man1/StrToInt32.1
             "share/applications/$application_id.desktop"
             "share/metainfo/$application_id.metainfo.xml")
  for size in 48 128 256; do
    expected+=("share/icons/hicolor/${size}x$size/apps/$application_id.png")
  done
  programs="StrToInt32 strtoint32-cli"
fi
[ "$S32_WITH_SDK" = ON ] && expected+=(include/strtoint32/candidate.h)
for file in "${expected[@]}"; do
  [ -s "$prefix/$file" ] || fail "$file is not installed"
done
[ "$(ls "$prefix/bin" | sort | xargs)" = "$programs" ] || fail "bin holds $(ls "$prefix/bin" | xargs)"
for program in $programs; do
  if readelf -d "$prefix/bin/$program" | grep -E 'RPATH|RUNPATH'; then
    fail "$program has a library search path"
  fi
done

work=$(mktemp -d)
cd "$work"
export HOME=$work XDG_CONFIG_HOME=$work/config PATH=$prefix/bin:/usr/bin:/bin
version=$(strtoint32-cli --version)
[[ $version =~ ^strtoint32-cli\ [0-9]+\.[0-9]+\.[0-9]+\ \(file\ version ]] ||
  fail "--version: $version"
line=$(strtoint32-cli validate --faster StrToInt32_NEB_IA32_7_a)
[[ $line =~ ^StrToInt32_NEB_IA32_7_a$'\t'[0-9A-F]$'\t'Passed$ ]] || fail "validate: $line"

# The completion, as bash-completion loads it.
[ -f /usr/share/bash-completion/bash_completion ] || fail "bash-completion is not installed"
completions=$(bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    complete_line() {
      COMP_LINE=$1 COMP_POINT=${#1}
      read -ra COMP_WORDS <<<"$1"
      [[ $1 == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMPREPLY=()
      _strtoint32_cli strtoint32-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      echo "$1|$(printf "%s\n" "${COMPREPLY[@]}" | sort | xargs)"
    }
    complete_line "strtoint32-cli "
    complete_line "strtoint32-cli validate --sp"
    complete_line "strtoint32-cli validate --format "
    complete_line "strtoint32-cli benchmark StrToInt32_NEB_IA32_7"
    complete_line "strtoint32-cli convert --candidate StrToInt32_RTL"
    complete_line "strtoint32-cli sets "
    complete_line "strtoint32-cli cluster "
    complete_line "strtoint32-cli cluster validate --faster StrToInt32_RTL"
  ' completion "$prefix/share/bash-completion/completions/strtoint32-cli")
expected_completions="strtoint32-cli |--help --version benchmark cluster compare convert list report sets sysinfo validate
strtoint32-cli validate --sp|--spec-only
strtoint32-cli validate --format |csv json text
strtoint32-cli benchmark StrToInt32_NEB_IA32_7|StrToInt32_NEB_IA32_7_a StrToInt32_NEB_IA32_7_b StrToInt32_NEB_IA32_7_c StrToInt32_NEB_IA32_7_d
strtoint32-cli convert --candidate StrToInt32_RTL|StrToInt32_RTL_Pas_1_a
strtoint32-cli sets |1 2 3
strtoint32-cli cluster |benchmark cancel merge status validate
strtoint32-cli cluster validate --faster StrToInt32_RTL|StrToInt32_RTL_Pas_1_a"
[ "$completions" = "$expected_completions" ] || fail "completions:
$completions"

for page in "$prefix"/share/man/man1/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done

if [ "$with_window" = ON ]; then
  # The window starts from the installation: without a switch on the offscreen platform it says
  # what it needs.
  set +e
  message=$(QT_QPA_PLATFORM=offscreen StrToInt32 2>&1)
  code=$?
  set -e
  [ $code -eq 2 ] && [[ $message == *"needs a display for interactive use"* ]] ||
    fail "the window without a display: $code $message"
fi
if [ "$with_window" = ON ] && [ "$benchmark_all" = benchmark-all ]; then
  QT_QPA_PLATFORM=offscreen StrToInt32 -c -b || fail "StrToInt32 -c -b ended with $?"
  log=$(ls StrToInt32_*_Benchmark_*.txt)
  entries=$(strtoint32-cli list | wc -l)
  benchmarked=$(grep -c -P '^StrToInt32_\S+\t' "$log")
  [ "$benchmarked" -eq "$entries" ] || fail "$benchmarked of $entries entries in $log"
fi
echo "installed under $prefix: ${expected[*]}"
