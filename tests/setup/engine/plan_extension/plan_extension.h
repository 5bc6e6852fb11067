// The protocol between the plan tests and their extension library: what the
// ExtensionData body tells the library to answer and where its destination
// lists go.
#pragma once
#include <cstdint>

namespace plantest {

constexpr uint32_t kPlanExtensionMagic = 0x4E4C5051;  // "QPLN"

// The first extension value of a record chooses what the destination hook
// does with it.
enum HookChoice : uint32_t {
  HookComputes = 0,       // answers 1: the engine computes the destination
  HookTwoPaths = 7,       // writes root\hook\<name> and root\copy\<name>, answers 0
  HookOneTerminator = 8,  // writes root\single\<name> with one terminator only, answers 0
  HookEmpty = 9,          // writes nothing, answers 0
};

// The ExtensionData body.
struct PlanExtensionData {
  uint32_t magic;        // kPlanExtensionMagic
  int32_t folderAnswer;  // what ordinal 9 answers
  wchar_t root[260];     // folder of the destination lists the hook writes
};

}  // namespace plantest
