#!/usr/bin/env bash
# The restart prompt end to end, in a Wine prefix of its own:
#   restartprompt.sh STEPS_EXE PREFIX
# "restart now" makes Wine end the session's windowed processes and carry out
# the pending renames, which in the shared prefix would hit other tests.
set -u
steps="$1"
# shellcheck source=../../../support/own_prefix.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../../support/own_prefix.sh"
qf_own_prefix "$2" "mscoree,mshtml=;winemenubuilder.exe=d"

wine "$steps" --gtest_filter=RestartPrompt.Later </dev/null || exit 1
wine "$steps" --gtest_filter=RestartPrompt.Now </dev/null
