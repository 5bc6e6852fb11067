#!/usr/bin/env bash
# Registration at the next restart, end to end, in a Wine prefix of its own:
#   register_restart.sh STEPS_EXE PREFIX
# runs the "Before" step, lets "wineboot -r" do what a restart does (the
# delayed moves, then the machine's RunOnce values), and runs the "After"
# step. The prefix is made on first use and kept; the session is stopped at
# the end. Wine's own processes get no standard streams of ours, so they
# cannot hold ctest's pipe open.
set -u
steps="$1"
export WINEPREFIX="$2"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32

mkdir -p "$WINEPREFIX"
trap 'wineserver -k </dev/null >/dev/null 2>&1' EXIT
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1

wine "$steps" --gtest_filter=RestartRegistration.Before </dev/null || exit 1
echo "--- wineboot -r"
wine wineboot -r </dev/null >/dev/null 2>&1
wine "$steps" --gtest_filter=RestartRegistration.After </dev/null
