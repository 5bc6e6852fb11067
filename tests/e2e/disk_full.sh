#!/usr/bin/env bash
# A full disk, end to end, in a Wine prefix of its own:
#   disk_full.sh STEPS_EXE PREFIX
# mounts a small tmpfs, maps it to drive Q: of the prefix and runs the steps
# with QF_SMALL_DRIVE=Q:. The mount lives in a mount namespace of this test
# alone, so it is gone with the test's processes however they end (a
# timeout included), and nobody else sees it. Where no namespace or file
# system can be had (no rights in the sandbox) the test is skipped (exit
# 77); the runtime tests then cover the failing write through the
# system-call table.
set -u
steps="$1"
export WINEPREFIX="$2"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32

if [ -z "${QF_DISKFULL_NAMESPACE:-}" ]; then
  if ! unshare -m --propagation private true 2>/dev/null; then
    echo "no mount namespace can be made here: skipped"
    exit 77
  fi
  QF_DISKFULL_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
fi

small=$(mktemp -d "${TMPDIR:-/tmp}/qf-small-XXXXXX")
if ! mount -t tmpfs -o size=1m tmpfs "$small" 2>/dev/null; then
  rmdir "$small"
  echo "no small file system can be mounted here: skipped"
  exit 77
fi
# The Wine session must run in this namespace to see the mount: one left
# by an earlier run goes, and so does a prefix that such a run left half made.
wineserver -k </dev/null >/dev/null 2>&1
[ -d "$WINEPREFIX/drive_c" ] || rm -rf "$WINEPREFIX"
rm -f "$WINEPREFIX/dosdevices/q:"
mkdir -p "$WINEPREFIX"
cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1
  rm -f "$WINEPREFIX/dosdevices/q:"
  umount "$small" && rmdir "$small"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
wineserver -p </dev/null >/dev/null 2>&1
timeout 120 wine wineboot </dev/null >/dev/null 2>&1
ln -sfn "$small" "$WINEPREFIX/dosdevices/q:"

QF_SMALL_DRIVE=Q: wine "$steps" </dev/null
