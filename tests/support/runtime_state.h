// The runtime's process-wide state in the Windows tests: every fixture starts
// from a clean process (ResetRuntimeForTests, setup/app/runtime_state.h) and
// ends with one; what a test needs beyond that it sets after the reset.
#pragma once
#include <gtest/gtest.h>

#include "app/runtime_state.h"
#include "base/runcontrol.h"

namespace qftest {

// The work buffers as start-up makes them (AllocateWorkBuffers): every buffer
// of its own size (260 characters for the paths, 52,000 for WorkPath, 4096
// bytes for the user information), zeroed, fresh even when some were there
// before. The next ResetRuntimeForTests frees them.
inline void UseWorkBuffers() {
  FreeWorkBuffers();
  ASSERT_TRUE(AllocateWorkBuffers()) << "the work buffers";
}

}  // namespace qftest
