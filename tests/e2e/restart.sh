#!/usr/bin/env bash
# Files in use replaced at the next restart, end to end, in a Wine prefix of
# its own:
#   restart.sh STEPS_EXE PREFIX
# runs the "Before" step, lets "wineboot -r" do what a restart does (the
# delayed moves), and runs the "After" step. In the shared prefix the restart
# would also carry out what other tests running at the same time have just
# scheduled. The prefix is made on first use and kept; the session is
# stopped at the end. Wine's own processes get no standard streams of ours.
set -u
steps="$1"
export WINEPREFIX="$2"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32

# A prefix that an interrupted run left half made is made again.
wineserver -k </dev/null >/dev/null 2>&1
[ -d "$WINEPREFIX/drive_c" ] || rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
trap 'wineserver -k </dev/null >/dev/null 2>&1' EXIT
wineserver -p </dev/null >/dev/null 2>&1
timeout 120 wine wineboot </dev/null >/dev/null 2>&1

wine "$steps" --gtest_filter=RestartReplacement.Before </dev/null || exit 1
echo "--- wineboot -r"
wine wineboot -r </dev/null >/dev/null 2>&1
wine "$steps" --gtest_filter=RestartReplacement.After </dev/null
