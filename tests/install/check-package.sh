#!/usr/bin/env bash
# Packs the programs of a build folder with scripts/package.sh and checks the package: every installed file is in it,
# nothing refers to the build or source tree, the programs carry no library search path, lintian
# reports no error and no warning, and the desktop entry and the AppStream metadata validate.
#   check-package.sh SOURCE_DIR BUILD_DIR WORK_DIR APPLICATION_ID
set -euo pipefail
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
work_dir=$(realpath -m "$3")
application_id=$4
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

mkdir -p "$work_dir"
rm -f "$work_dir"/*.deb
deb=$("$source_dir/scripts/package.sh" --use-build "$build_dir" "$work_dir" | tail -1)
[ -f "$deb" ] || { echo "FAIL: no package: $deb" >&2; exit 1; }
echo "package: $deb, $(stat -c %s "$deb") bytes"

contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
expected=(/usr/bin/StrToInt32 /usr/bin/strtoint32-cli
          /usr/share/man/man1/StrToInt32.1.gz /usr/share/man/man1/strtoint32-cli.1.gz
          /usr/share/bash-completion/completions/strtoint32-cli
          "/usr/share/applications/$application_id.desktop"
          "/usr/share/metainfo/$application_id.metainfo.xml"
          /usr/share/doc/strtoint32/copyright /usr/share/doc/strtoint32/changelog.gz)
for size in 48 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x$size/apps/$application_id.png")
done
for file in "${expected[@]}"; do
  grep -qx -- "$file" <<<"$contents" || fail "$file is not in the package"
done
# The candidate SDK, once the sources have it: its headers, its CMake package and its examples.
sdk='^/usr/include/strtoint32/|^/usr/lib/([^/]+/)?cmake/StrToInt32/|^/usr/share/doc/strtoint32/examples/'
if [ -d "$source_dir/include/strtoint32" ]; then
  grep -qx /usr/include/strtoint32/candidate.h <<<"$contents" || fail "no SDK header in the package"
  grep -qE '^/usr/lib/([^/]+/)?cmake/StrToInt32/[^/]*[Cc]onfig\.cmake$' <<<"$contents" ||
    fail "no SDK CMake package in the package"
fi
# The yardstick candidate library, loaded with --load like a user's.
yardstick='^/usr/lib/([^/]+/)?strtoint32/libstrtoint32_yardstick\.so$'
grep -qE "$yardstick" <<<"$contents" || fail "no yardstick candidate library in the package"
unexpected=$(grep -v '/$' <<<"$contents" | grep -vxF -f <(printf '%s\n' "${expected[@]}") |
  grep -vE "$sdk" | grep -vE "$yardstick" || true)
[ -z "$unexpected" ] || fail "files nobody asked for: $unexpected"

unpacked=$work_dir/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
for program in StrToInt32 strtoint32-cli; do
  binary=$unpacked/usr/bin/$program
  ! readelf -d "$binary" | grep -qE 'RPATH|RUNPATH' || fail "$program has a library search path"
  ! grep -qaF -e "$source_dir" -e "$build_dir" "$binary" || fail "$program names the build tree"
done
for size in 48 128 256; do
  icon=$unpacked/usr/share/icons/hicolor/${size}x$size/apps/$application_id.png
  file "$icon" | grep -q "PNG image data, $size x $size," || fail "$icon: $(file -b "$icon")"
done
depends=$(dpkg-deb --field "$deb" Depends)
[[ $depends == *libqt6widgets6* && $depends == *libc6* ]] || fail "Depends: $depends"

# Lintian's errors and warnings; its informational tags do not fail the package.
lintian_output=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $lintian_output"
echo "lintian: ${lintian_output:-nothing}"
desktop=$(desktop-file-validate "$unpacked/usr/share/applications/$application_id.desktop" 2>&1) ||
  fail "desktop-file-validate: $desktop"
[ -z "$desktop" ] || fail "desktop-file-validate: $desktop"
appstreamcli validate --no-net --pedantic \
  "$unpacked/usr/share/metainfo/$application_id.metainfo.xml" || fail "appstreamcli validate"
exit $((failures > 0))
