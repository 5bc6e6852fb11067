#!/usr/bin/env bash
# Registration at the next restart, end to end, in a Wine prefix of its own:
#   register_restart.sh STEPS_EXE PREFIX
# runs the "Before" step, lets "wineboot -r" do what a restart does (the
# delayed moves, then the machine's RunOnce values), and runs the "After"
# step.
set -u
steps="$1"
# shellcheck source=../../support/own_prefix.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../support/own_prefix.sh"
qf_own_prefix "$2"

wine "$steps" --gtest_filter=RestartRegistration.Before </dev/null || exit 1
echo "--- wineboot -r"
wine wineboot -r </dev/null >/dev/null 2>&1
wine "$steps" --gtest_filter=RestartRegistration.After </dev/null
