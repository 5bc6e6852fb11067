#!/usr/bin/env bash
# Files in use replaced at the next restart, end to end, in a Wine prefix of
# its own:
#   restart.sh STEPS_EXE PREFIX
# runs the "Before" step, lets "wineboot -r" do what a restart does (the
# delayed moves), and runs the "After" step. In the shared prefix the restart
# would also carry out what other tests running at the same time have just
# scheduled.
set -u
steps="$1"
# shellcheck source=../support/own_prefix.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/own_prefix.sh"
qf_own_prefix "$2"

wine "$steps" --gtest_filter=RestartReplacement.Before </dev/null || exit 1
echo "--- wineboot -r"
wine wineboot -r </dev/null >/dev/null 2>&1
wine "$steps" --gtest_filter=RestartReplacement.After </dev/null
