#!/usr/bin/env bash
# Installs what is missing, builds, and runs the test suite (the long full validations and the
# full unattended benchmark excepted: `ctest --test-dir build -L long` runs those). The cluster
# commands' test (label slurm) starts a single-node Slurm of its own when Slurm and munge are
# installed and the script runs as root, and is skipped otherwise. Three builds:
#   build/          the program as users get it, with the assembler candidates;
#   build-portable/ the C++ versions of the IA32 candidates, as hosts other than x86-64 build them;
#   build-fuzz/     clang with libFuzzer, for a short differential fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

scripts/build.sh
ctest --test-dir build --output-on-failure -j "$jobs" -LE long

# The second and third builds are for tests only, so they go without debugging information, which
# costs a third of the compile time. The portable build runs the tests whose outcome depends on how
# the candidates and their calls are built; the validation runs, the window, the command line's
# options and the files do not.
no_debug_info=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
portable_tests=(candidates gav_compact gav_unrolled neb callpath validation extended benchmark
                isolation hostile)
cmake -S . -B build-portable -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DS32_PORTABLE_CANDIDATES=ON -DS32_BUILD_APP=OFF "${no_debug_info[@]}" >/dev/null
targets=()
for area in "${portable_tests[@]}"; do targets+=("tests/$area/all"); done
cmake --build build-portable --target "${targets[@]}"
for area in "${portable_tests[@]}"; do
  ctest --test-dir "build-portable/tests/$area" --output-on-failure -j "$jobs" -LE 'long|validation'
done

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DS32_BUILD_APP=OFF "${no_debug_info[@]}" >/dev/null
cmake --build build-fuzz --target fuzz_candidates
ctest --test-dir build-fuzz --output-on-failure -R '^fuzz_candidates$'
