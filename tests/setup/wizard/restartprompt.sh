#!/usr/bin/env bash
# The restart prompt end to end, in a Wine prefix of its own:
#   restartprompt.sh STEPS_EXE PREFIX
# "restart now" makes Wine end the session's windowed processes and carry out
# the pending renames, which in the shared prefix would hit other tests. The
# prefix is made on first use and kept; the session is stopped at the end.
# Wine's own processes get no standard streams of ours.
set -u
steps="$1"
export WINEPREFIX="$2"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEARCH=win32

wineserver -k </dev/null >/dev/null 2>&1
[ -d "$WINEPREFIX/drive_c" ] || rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
trap 'wineserver -k </dev/null >/dev/null 2>&1' EXIT
wineserver -p </dev/null >/dev/null 2>&1
timeout 120 wine wineboot </dev/null >/dev/null 2>&1

wine "$steps" --gtest_filter=RestartPrompt.Later </dev/null || exit 1
wine "$steps" --gtest_filter=RestartPrompt.Now </dev/null
