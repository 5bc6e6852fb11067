#!/usr/bin/env bash
# Cancelled and failed installations undone, end to end, in a Wine prefix of
# their own (the steps compare the whole of drive C and the registry before
# and after, which other tests running in the shared prefix would change):
#   undo.sh STEPS_EXE PREFIX
# Each failing case meets a folder of its product that is made immutable
# here (chattr +i): Wine runs as root, where neither a read-only attribute
# nor a folder mode stops a write. Without the right to make one the test is
# skipped (exit 77).
set -u
steps="$1"
# shellcheck source=../support/own_prefix.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/own_prefix.sh"
qf_own_prefix "$2"

root="$WINEPREFIX/drive_c/qfe2e-undo"
unlock() { [ -d "$root" ] && chattr -R -i "$root" 2>/dev/null; rm -rf "$root"; }
unlock
for name in fail-fresh fail-upgrade keep-rollback-off keep-no-extras; do
  mkdir -p "$root/$name/app/locked"
  if ! chattr +i "$root/$name/app/locked" 2>/dev/null; then
    unlock
    echo "no immutable folder can be made here: skipped"
    exit 77
  fi
done
trap 'unlock; wineserver -k </dev/null >/dev/null 2>&1' EXIT
wine "$steps" </dev/null
