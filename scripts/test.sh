#!/usr/bin/env bash
# Runs every test: installs what is missing, builds both trees, starts one Wine
# session and one Xvfb display, runs ctest over both trees and stops what it
# started. Ends with ctest's summary line; the exit code is ctest's.
#   scripts/test.sh [ctest arguments...]      e.g. scripts/test.sh -R Sysapi
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QF_ROOT="$ROOT"
BUILD="${QF_BUILD_DIR:-$ROOT/build}"

bash "$ROOT/scripts/bootstrap.sh" || exit 1
bash "$ROOT/scripts/build.sh" all || { echo "build failed" >&2; exit 1; }

# shellcheck source=wine-env.sh
. "$ROOT/scripts/wine-env.sh"
trap qf_stop_all EXIT
QF_FORCE_XVFB=1 qf_start_display || exit 1
qf_start_wine
qf_hold_desktop "$BUILD/mingw/tests/qfdesktop.exe" || exit 1

cd "$BUILD" || exit 1
# At most 8 at once by default: the wizard tests run one at a time and drive
# the system's own dialogs (the folder browser), which a fully loaded machine
# slows past the tests' patience; more jobs do not make the run shorter.
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
ctest --output-on-failure -j "${QF_TEST_JOBS:-$jobs}" "$@" </dev/null
status=$?
exit $status
