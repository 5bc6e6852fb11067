// Linked into every Windows test program: when the program ends, it first
// waits until each of its other threads has started running.
//
// googletest watches every thread that touches its per-thread state from a
// thread of its own, which it starts the first time the main thread does so;
// a short test program returns from main before that thread has had its
// first time slice. Under Wine 8 a process that ends while one of its
// threads is still being started crashes in its exit (SIGSEGV, exit status
// 139, after every test has passed); any program that creates a thread and
// returns at once does it now and then, one that waits until the thread runs
// never does.
//
// A thread that has run its thread-attach notifications is past that point,
// so the program counts them with a TLS callback and, from an atexit handler,
// waits until every other thread in the process's thread list is among them.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdlib>

namespace {

constexpr LONG kKept = 1024;  // running threads whose ids are kept
volatile LONG used;           // slots handed out
volatile LONG runningIds[kKept];

void NTAPI OnThread(PVOID, DWORD reason, PVOID) {
  const LONG id = LONG(GetCurrentThreadId());
  if (reason == DLL_THREAD_ATTACH) {
    // A free slot, else a new one; a thread beyond the last slot goes
    // unrecorded and is waited for until the time limit.
    for (LONG i = 0; i < used && i < kKept; ++i)
      if (InterlockedCompareExchange(&runningIds[i], id, 0) == 0) return;
    const LONG slot = InterlockedIncrement(&used) - 1;
    if (slot < kKept) InterlockedExchange(&runningIds[slot], id);
  } else if (reason == DLL_THREAD_DETACH) {
    for (LONG i = 0; i < used && i < kKept; ++i)
      if (InterlockedCompareExchange(&runningIds[i], 0, id) == id) return;
  }
}

bool HasRun(DWORD id) {
  for (LONG i = 0; i < used && i < kKept; ++i)
    if (DWORD(runningIds[i]) == id) return true;
  return false;
}

// Whether every thread of the process but this one has started running.
bool OthersStarted() {
  HANDLE list = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (list == INVALID_HANDLE_VALUE) return true;
  const DWORD process = GetCurrentProcessId(), self = GetCurrentThreadId();
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  bool all = true;
  for (BOOL more = Thread32First(list, &entry); more && all; more = Thread32Next(list, &entry))
    if (entry.th32OwnerProcessID == process && entry.th32ThreadID != self && !HasRun(entry.th32ThreadID))
      all = false;
  CloseHandle(list);
  return all;
}

void WaitForStartingThreads() {
  const DWORD start = GetTickCount();
  while (!OthersStarted() && GetTickCount() - start < 5000) Sleep(1);
}

const int registered = std::atexit(WaitForStartingThreads);

}  // namespace

// The TLS directory of mingw's start-up code calls every callback placed
// between its .CRT$XLA and .CRT$XLZ sections.
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK qfThreadCallback = OnThread;
