// Under Wine every new thread starts with the top 960 KiB of its stack
// written; a thread that gives back what it does not use keeps a small part
// of it resident, and its own frames and what it does deeper down
// afterwards work on.
#include "base/stack.h"

#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <psapi.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Parked {
  bool giveBack;
  HANDLE ready;
  HANDLE release;
  uintptr_t low, high;  // the thread's stack: its allocation up to its base
};

// The top of the calling thread's stack, from its thread information block
// (GCC's bounds warning does not know the segment-relative read).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
uintptr_t StackBase() {
  return reinterpret_cast<uintptr_t>(reinterpret_cast<NT_TIB*>(NtCurrentTeb())->StackBase);
}
#pragma GCC diagnostic pop

DWORD WINAPI ParkedThread(void* parameter) {
  auto& p = *static_cast<Parked*>(parameter);
  if (p.giveBack) GiveBackUnusedStack();
  MEMORY_BASIC_INFORMATION info{};
  VirtualQuery(&info, &info, sizeof info);
  p.low = reinterpret_cast<uintptr_t>(info.AllocationBase);
  p.high = StackBase();
  SetEvent(p.ready);
  WaitForSingleObject(p.release, INFINITE);
  return 0;
}

// Bytes of a waiting thread's stack in the working set, with or without
// giving back.
SIZE_T ResidentStack(bool giveBack) {
  Parked p{giveBack, CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr), 0, 0};
  HANDLE thread = CreateThread(nullptr, 0, &ParkedThread, &p, 0, nullptr);
  WaitForSingleObject(p.ready, INFINITE);
  const uintptr_t page = 4096;
  std::vector<PSAPI_WORKING_SET_EX_INFORMATION> pages;
  for (uintptr_t at = p.low; at < p.high; at += page) {
    PSAPI_WORKING_SET_EX_INFORMATION entry{};
    entry.VirtualAddress = reinterpret_cast<void*>(at);
    pages.push_back(entry);
  }
  SIZE_T resident = 0;
  if (!pages.empty() && QueryWorkingSetEx(GetCurrentProcess(), pages.data(), DWORD(pages.size() * sizeof pages[0]))) {
    for (const auto& entry : pages) resident += entry.VirtualAttributes.Valid ? page : 0;
  }
  SetEvent(p.release);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(p.ready);
  CloseHandle(p.release);
  return resident;
}

TEST(Startup_stack, AThreadThatGivesBackItsStackKeepsAFractionOfIt) {
  SIZE_T kept = ResidentStack(false);
  SIZE_T givenBack = ResidentStack(true);
  // Wine's writes through the new stack: most of a MiB.
  EXPECT_GT(kept, SIZE_T(700) << 10) << "a thread that keeps its stack";
  EXPECT_LT(givenBack, SIZE_T(128) << 10) << "a thread that gave back its stack";
}

// Recursion that uses about `depth` bytes of stack below its caller and
// answers a sum of what it wrote, so that pages given back must come back
// as working memory.
__attribute__((noinline)) uint32_t Deep(unsigned depth) {
  volatile uint8_t block[4096];
  for (unsigned i = 0; i < sizeof block; i += 512) block[i] = uint8_t(depth >> 12);
  uint32_t below = depth > sizeof block ? Deep(depth - sizeof block) : 0;
  return below + block[0] + block[2048];
}

__attribute__((noinline)) void GiveBackFromDeeper(unsigned extra) {
  volatile uint8_t padding[2048];
  padding[0] = uint8_t(extra);
  GiveBackUnusedStack();
  EXPECT_EQ(padding[0], uint8_t(extra));
}

DWORD WINAPI FramesThread(void* result) {
  // Live data in the caller's frame, above the one that gives back.
  uint8_t pattern[8192];
  for (size_t i = 0; i < sizeof pattern; ++i) pattern[i] = uint8_t(i * 7 + 3);
  uint32_t expected = Deep(512 << 10);
  GiveBackFromDeeper(5);
  bool intact = true;
  for (size_t i = 0; i < sizeof pattern; ++i) intact = intact && pattern[i] == uint8_t(i * 7 + 3);
  // Deeper than before, through the pages that were given back.
  uint32_t again = Deep(512 << 10);
  *static_cast<int*>(result) = intact && again == expected ? 1 : 2;
  return 0;
}

TEST(Startup_stack, TheCallersFramesStayAndTheStackBelowWorksAfterwards) {
  for (SIZE_T reserve : {SIZE_T(0), SIZE_T(4) << 20}) {
    int result = 0;
    HANDLE thread = CreateThread(nullptr, reserve, &FramesThread, &result,
                                 reserve ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(result, 1) << "stack reserve " << reserve << ": 2 means a frame or a deeper page went wrong";
  }
}

}  // namespace
