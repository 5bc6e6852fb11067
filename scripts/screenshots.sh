#!/usr/bin/env bash
# Builds a project with qfpack, runs its wizard under Xvfb and walks every
# page with Next (accepting a licence and filling empty fields on the way,
# answering questions with Yes, and with /N so that nothing is started
# afterwards), writing one PNG per page and per message box.
#   scripts/screenshots.sh PROJECT.toml OUT_DIR [LANGUAGE]
# LANGUAGE (for example "de") runs the setup in that user language, so that a
# package with several languages shows that one. The pictures are named
#   NN-page-T.png   the NNth picture, a page of type T
#   NN-box.png      a message box
# The setup runs in a Wine prefix of its own (build/wine-screenshots), so what
# it installs does not mix with the tests' prefix.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QF_ROOT="$ROOT"
BUILD="${QF_BUILD_DIR:-$ROOT/build}"

if [ $# -lt 2 ]; then
  echo "usage: scripts/screenshots.sh PROJECT.toml OUT_DIR [LANGUAGE]" >&2
  exit 2
fi
PROJECT="$1"
OUT="$2"
LANGUAGE="${3:-}"

bash "$ROOT/scripts/bootstrap.sh" >/dev/null || exit 1
bash "$ROOT/scripts/build.sh" all >/dev/null || { echo "screenshots: build failed" >&2; exit 1; }

mkdir -p "$OUT" || exit 1
OUT="$(cd "$OUT" && pwd)"
rm -f "$OUT"/[0-9][0-9]-*.png
SETUP="$OUT/setup.exe"
"$BUILD/release/builder/qfpack" build "$PROJECT" -o "$SETUP" --runtime "$BUILD/mingw/setup/qfsetup.exe" || exit 1

export QF_WINEPREFIX="${QF_WINEPREFIX:-$BUILD/wine-screenshots}"
# shellcheck source=wine-env.sh
. "$ROOT/scripts/wine-env.sh"
trap qf_stop_all EXIT
QF_FORCE_XVFB=1 qf_start_display || exit 1
# Wine takes the user's language from the locale variables; the host need
# not have that locale installed, so only the Wine processes get it.
WINE_LOCALE=()
if [ -n "$LANGUAGE" ]; then
  case "$LANGUAGE" in
    *_*) locale="$LANGUAGE" ;;
    en) locale=en_US ;;
    *) locale="${LANGUAGE}_$(echo "$LANGUAGE" | tr '[:lower:]' '[:upper:]')" ;;
  esac
  WINE_LOCALE=(env "LC_ALL=$locale.UTF-8")
fi
qf_start_wine

DRIVE="$BUILD/mingw/tests/wizard_driver/qfdrive.exe"
WINSETUP="$(winepath -w "$SETUP" 2>/dev/null)"
n=0
status=1
coproc WALK { "${WINE_LOCALE[@]}" wine "$DRIVE" walk "$WINSETUP" /V /N 2>&1; }
# Copies of the walk's pipes: bash forgets WALK once the walk has ended,
# while its last lines may still wait to be read.
walk_pid=$WALK_PID
exec {walk_out}<&"${WALK[0]}" {walk_in}>&"${WALK[1]}"
while IFS= read -r line <&"$walk_out"; do
  line="${line%$'\r'}"
  case "$line" in
    page\ *|box\ *)
      n=$((n + 1))
      set -- $line
      if [ "$1" = page ]; then
        name=$(printf '%02d-page-%s.png' "$n" "$3")
        what="${line#* * * }"
      else
        name=$(printf '%02d-box.png' "$n")
        what="${line#* * }"
      fi
      # Let the windows finish painting.
      sleep 0.4
      import -window root "$OUT/$name" || echo "screenshots: no picture for: $line" >&2
      echo "screenshots: $name  $what"
      echo go >&"$walk_in" 2>/dev/null
      ;;
    end\ *)
      echo "screenshots: the setup ended with exit code ${line#end }"
      status=0
      ;;
    *)
      echo "screenshots: $line" >&2
      ;;
  esac
done
wait "$walk_pid" 2>/dev/null
echo "screenshots: $n pictures in $OUT"
exit $status
