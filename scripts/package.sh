#!/usr/bin/env bash
# Builds the Debian package strtoint32_<version>_<architecture>.deb from this checkout:
#   scripts/package.sh [--use-build BUILD_DIR] [OUTPUT_FOLDER]
# The programs are built in build-package/ (or $BUILD_DIR), installed under /usr into a staging
# folder, stripped, and packed with the library dependencies that dpkg-shlibdeps computes; the
# package goes to OUTPUT_FOLDER (default: the checkout's top folder). --use-build packs the
# programs of an existing build folder as they are, without configuring or building it.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
existing_build=""
if [ "${1:-}" = --use-build ]; then
  existing_build=$(realpath "$2")
  shift 2
fi
output_dir=$(realpath -m "${1:-$source_dir}")
scripts/install-deps.sh

if [ -n "$existing_build" ]; then
  build_dir=$existing_build
else
  build_dir=$(realpath -m "${BUILD_DIR:-build-package}")
  # The project's compiler flags, so that the candidates are measured as they are built
  # elsewhere; the link gets Debian's read-only relocations.
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DS32_BUILD_TESTS=OFF \
    -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" >/dev/null
  cmake --build "$build_dir" --target StrToInt32 strtoint32-cli s32_icons
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
package=strtoint32
# dpkg-shlibdeps expects the files in debian/<package> of a source folder with a debian/control.
stage=$work/source/debian/$package
DESTDIR=$stage cmake --install "$build_dir" --prefix /usr --strip >/dev/null
# The compilers' version strings are of no use in an installed program; its version note stays.
strip --remove-section=.comment "$stage"/usr/bin/*

doc=$stage/usr/share/doc/$package
install -d -m 0755 "$doc"
install -m 0644 packaging/copyright "$doc/copyright"
gzip -9n -c packaging/changelog >"$doc/changelog.gz"
gzip -9n "$stage"/usr/share/man/man1/*.1
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage"/usr/bin/*

# dpkg-shlibdeps finds the package's folder by its DEBIAN folder.
install -d -m 0755 "$stage/DEBIAN"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" \
  >"$work/source/debian/control"
depends=$(cd "$work/source" &&
  dpkg-shlibdeps -O "debian/$package/usr/bin/StrToInt32" "debian/$package/usr/bin/strtoint32-cli" |
  sed -n 's/^shlibs:Depends=//p')

version=$("$stage/usr/bin/strtoint32-cli" --version | awk '{ print $2 }')
architecture=$(dpkg --print-architecture)
installed_size=$(du -sk --apparent-size "$stage/usr" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCHITECTURE@/$architecture/" \
  -e "s/@INSTALLED_SIZE@/$installed_size/" -e "s/@DEPENDS@/$depends/" \
  packaging/control.in >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

mkdir -p "$output_dir"
deb=$output_dir/${package}_${version}_${architecture}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
