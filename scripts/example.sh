#!/usr/bin/env bash
# Builds everything, turns the example product (examples/fernpad) into a setup
# with qfpack, and runs that setup under Wine.
#   scripts/example.sh [setup arguments...]     e.g. scripts/example.sh /V
# With a DISPLAY the setup runs on it; without one it runs on a private Xvfb
# display and a screenshot is left in build/example/screenshot.png.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QF_ROOT="$ROOT"
BUILD="${QF_BUILD_DIR:-$ROOT/build}"
OUT="$BUILD/example"
# A Wine prefix of its own: what the example installs and remembers (its
# folder, its uninstall entry) stays out of the tests' prefix.
QF_WINEPREFIX="${QF_WINEPREFIX:-$OUT/wine}"

bash "$ROOT/scripts/bootstrap.sh" || exit 1
bash "$ROOT/scripts/build.sh" all || { echo "example: build failed" >&2; exit 1; }

mkdir -p "$OUT"
QFPACK="$BUILD/release/builder/qfpack"
"$QFPACK" build "$ROOT/examples/fernpad/project.toml" -o "$OUT/fernpad-setup.exe" || exit 1
"$QFPACK" verify "$OUT/fernpad-setup.exe" || exit 1

# shellcheck source=wine-env.sh
. "$ROOT/scripts/wine-env.sh"
trap qf_stop_all EXIT
headless=""
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  qf_start_display || exit 1
fi
qf_start_wine

echo "example: running $OUT/fernpad-setup.exe $*"
if [ -n "$headless" ]; then
  wine "$OUT/fernpad-setup.exe" "$@" </dev/null &
  pid=$!
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if command -v import >/dev/null; then import -window root "$OUT/screenshot.png" 2>/dev/null || true; fi
  if kill -0 "$pid" 2>/dev/null; then
    echo "example: the setup is waiting for input on a hidden display; screenshot in $OUT/screenshot.png"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    exit 0
  fi
  wait "$pid"
  status=$?
else
  wine "$OUT/fernpad-setup.exe" "$@" </dev/null
  status=$?
fi
# Wine reports the exit code modulo 256 (-1 shows as 255).
echo "example: setup exited with $status"
target="$WINEPREFIX/drive_c/Program Files/Quillfern Examples/Fernpad"
if [ -d "$target" ]; then
  echo "example: installed into C:\\Program Files\\Quillfern Examples\\Fernpad:"
  (cd "$target" && find . -type f | sort | sed 's/^/  /')
  if [ -f "$target/uninstall.exe" ]; then
    echo "example: what the uninstaller will remove (qfpack inspect):"
    "$QFPACK" inspect "$target/uninstall.exe" | sed 's/^/  /'
    echo "example: remove it again with: WINEPREFIX=$WINEPREFIX wine 'C:\Program Files\Quillfern Examples\Fernpad\uninstall.exe' (add /S to remove it without questions)"
  fi
fi
exit 0
