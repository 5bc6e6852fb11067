#!/usr/bin/env bash
# Builds everything, turns the example product (examples/fernpad) into a setup
# with qfpack, and runs that setup's wizard under Wine.
#   scripts/example.sh [setup arguments...]     e.g. scripts/example.sh /N
# With a DISPLAY the wizard shows on it for you to click through. Without one
# it runs on a private Xvfb display, where the wizard driver walks its pages
# as a user would (accepting the licence, Yes to creating the folder, /N so
# that nothing is started afterwards) and one screenshot per page is left in
# build/example/screenshots/.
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

if [ -n "$headless" ]; then
  shots="$OUT/screenshots"
  rm -rf "$shots" "$OUT/screenshot.png"
  mkdir -p "$shots"
  DRIVE="$BUILD/mingw/tests/wizard_driver/qfdrive.exe"
  echo "example: walking the wizard of $OUT/fernpad-setup.exe /N $* on a hidden display"
  n=0
  status=1
  coproc WALK { wine "$DRIVE" walk "$(winepath -w "$OUT/fernpad-setup.exe" 2>/dev/null)" /N "$@" 2>&1; }
  walk_pid=$WALK_PID
  # Copies of the walk's pipes: bash forgets WALK once the walk has ended,
  # while its last lines may still wait to be read.
  exec {walk_out}<&"${WALK[0]}" {walk_in}>&"${WALK[1]}"
  while IFS= read -r line <&"$walk_out"; do
    line="${line%$'\r'}"
    case "$line" in
      page\ *|box\ *)
        n=$((n + 1))
        read -r kind _ type _ <<<"$line"
        if [ "$kind" = page ]; then name=$(printf '%02d-page-%s.png' "$n" "$type"); else name=$(printf '%02d-box.png' "$n"); fi
        # Let the windows finish painting.
        sleep 0.4
        import -window root "$shots/$name" 2>/dev/null || echo "example: no picture for: $line" >&2
        echo "example: $shots/$name  ${line#* * }"
        echo go >&"$walk_in" 2>/dev/null
        ;;
      gone\ *)
        # The page went by itself (the example's few files install within a
        # moment): its picture may show the next one.
        rm -f "$shots/$name"
        echo "example: the page was over before its picture could be taken: $name removed"
        ;;
      end\ *) status="${line#end }" ;;
      *) echo "example: $line" >&2 ;;
    esac
  done
  wait "$walk_pid" 2>/dev/null
else
  echo "example: running $OUT/fernpad-setup.exe $*"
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
