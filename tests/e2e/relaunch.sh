#!/usr/bin/env bash
# The temporary copy of the setup, end to end, in a Wine prefix of its own:
#   relaunch.sh cdrom STEPS_EXE PREFIX MEDIA_DIR
#     maps MEDIA_DIR as drive r: of type CD-ROM (the drive types are read
#     when the session starts, so it is started again) and runs the
#     RemovableMedia steps;
#   relaunch.sh restart STEPS_EXE PREFIX
#     runs RestartCycle.Before, "wineboot -r" (the delayed moves, then the
#     machine's RunOnce values), RestartCycle.After, "wineboot -r" again, and
#     RestartCycle.Final.
# A restart in the shared prefix would also carry out what other tests have
# just scheduled there. The prefix is made on first use and kept; the
# session is stopped at the end. Wine's own processes get no standard
# streams of ours, so they cannot hold ctest's pipe open.
set -u
mode="$1"
steps="$2"
export WINEPREFIX="$3"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32

quiet() { "$@" </dev/null >/dev/null 2>&1; }
start_session() {
  quiet wineserver -p
  quiet wine wineboot
}

mkdir -p "$WINEPREFIX"
trap 'quiet wineserver -k' EXIT
start_session

case "$mode" in
  cdrom)
    media="$4"
    mkdir -p "$media"
    ln -sfn "$media" "$WINEPREFIX/dosdevices/r:"
    quiet wine reg add 'HKLM\Software\Wine\Drives' /v r: /t REG_SZ /d cdrom /f
    quiet wineserver -k
    quiet wineserver -w
    start_session
    wine "$steps" --gtest_filter='RemovableMedia.*' </dev/null
    ;;
  restart)
    # The programs that the setup and its copy run write down how they were
    # started; wineboot passes this on to the copy it runs.
    export QF_RECORDER_LOG='C:\qfe2e-cycle\recorder.log'
    wine "$steps" --gtest_filter=RestartCycle.Before </dev/null || exit 1
    echo "--- wineboot -r"
    quiet wine wineboot -r
    wine "$steps" --gtest_filter=RestartCycle.After </dev/null || exit 1
    echo "--- wineboot -r"
    quiet wine wineboot -r
    wine "$steps" --gtest_filter=RestartCycle.Final </dev/null
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
