#!/usr/bin/env bash
# Configures and builds the host tree, the mingw tree, the release qfpack, or all.
#   scripts/build.sh [host|mingw|release|all]        (default: all)
# Trees live in build/host, build/mingw and build/release; QF_BUILD_DIR moves
# them. build/host is the test tree (AddressSanitizer and UBSan, slower and
# hungrier); build/release/builder/qfpack is the optimised qfpack users run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QF_BUILD_DIR:-$ROOT/build}"
WHAT="${1:-all}"
JOBS="${QF_JOBS:-$(nproc)}"
GEN=()
if command -v ninja >/dev/null; then GEN=(-G Ninja); fi

configure_host() {
  cmake -S "$ROOT" -B "$BUILD/host" "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQF_RUNTIME_IMAGE="$BUILD/mingw/setup/qfsetup.exe" \
    -DQF_UNINSTALLER_IMAGE="$BUILD/mingw/uninstaller/qfuninst.exe" >/dev/null
}
configure_release() {
  cmake -S "$ROOT" -B "$BUILD/release" "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQF_SANITIZE=OFF -DQF_FUZZ=OFF \
    -DQF_RUNTIME_IMAGE="$BUILD/mingw/setup/qfsetup.exe" \
    -DQF_UNINSTALLER_IMAGE="$BUILD/mingw/uninstaller/qfuninst.exe" >/dev/null
}
configure_mingw() {
  cmake -S "$ROOT" -B "$BUILD/mingw" "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw32.cmake" \
    -DQF_MINGW_DEPS="$ROOT/build/deps/mingw" >/dev/null
}

case "$WHAT" in
  host) configure_host; cmake --build "$BUILD/host" -j "$JOBS" ;;
  mingw) configure_mingw; cmake --build "$BUILD/mingw" -j "$JOBS" ;;
  release) configure_release; cmake --build "$BUILD/release" -j "$JOBS" --target qfpack ;;
  all)
    # The mingw tree first: the host builder's tests wrap its qfsetup.exe.
    configure_mingw; configure_host; configure_release
    cmake --build "$BUILD/mingw" -j "$JOBS"
    cmake --build "$BUILD/host" -j "$JOBS"
    cmake --build "$BUILD/release" -j "$JOBS" --target qfpack
    # One ctest run over both trees gives one summary line.
    printf 'subdirs("host" "mingw")\n' >"$BUILD/CTestTestfile.cmake"
    ;;
  *) echo "usage: $0 [host|mingw|release|all]" >&2; exit 2 ;;
esac
