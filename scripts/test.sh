#!/usr/bin/env bash
# Installs what is missing, builds, and runs the test suite (the long full validations and the
# full unattended benchmark excepted: `ctest --test-dir build -L long` runs those). Three builds:
#   build/          the program as users get it, with the assembler candidates;
#   build-portable/ the C++ versions of the IA32 candidates, as hosts other than x86-64 build them;
#   build-fuzz/     clang with libFuzzer, for a short differential fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

scripts/build.sh
ctest --test-dir build --output-on-failure -j "$jobs" -LE long

# The validation runs and the window do not depend on how the candidates are built. The second
# and third builds are for tests only, so they go without debugging information, which costs a
# third of the compile time.
no_debug_info=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
BUILD_DIR=build-portable scripts/build.sh -DS32_PORTABLE_CANDIDATES=ON -DS32_BUILD_APP=OFF \
  "${no_debug_info[@]}"
ctest --test-dir build-portable --output-on-failure -j "$jobs" -LE 'long|validation'

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DS32_BUILD_APP=OFF "${no_debug_info[@]}" >/dev/null
cmake --build build-fuzz --target fuzz_candidates
ctest --test-dir build-fuzz --output-on-failure -R '^fuzz_candidates$'
