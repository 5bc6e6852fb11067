// Component registration: COM servers through regsvr32 or their own entry
// points in this process, type libraries through the automation library,
// registry scripts through the registry editor, and registrations that must
// wait for the file that replaces the old one at the next restart.
#include "services/register.h"

#include <oleauto.h>

#include "base/fileutil.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/syslib.h"
#include "base/wrappers.h"
#include "services/runonce.h"
#include "services/systools.h"

using qf::format::FileRecord;
namespace ModeFlags = qf::format::ModeFlags;

// ---- Calling a DLL's entry point with its faults caught ------------------

// A registration entry point belongs to the product being installed, not to
// the setup; a fault inside it must not end the installation. The compiler
// has no structured exception handling on this target, so the guard is a
// handler frame of our own on the thread's handler chain: when the entry
// point faults, the handler unwinds the frames the DLL put above it and
// resumes at the guard's own exit with the guard's saved stack.
#if defined(__i386__)
// The frame on the stack, from the chain link up: previous link, handler,
// where to resume, the guard's frame pointer.
struct QfGuardFrame {
  void* previous;
  void* handler;
  DWORD resume;
  DWORD framePointer;
};

extern "C" __attribute__((used))
EXCEPTION_DISPOSITION __cdecl QfGuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context, void*) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  // Let the frames above ours clean up; afterwards ours heads the chain.
  RtlUnwind(frame, nullptr, record, nullptr);
  auto* guard = static_cast<QfGuardFrame*>(frame);
  context->Esp = DWORD(reinterpret_cast<uintptr_t>(frame));
  context->Ebp = guard->framePointer;
  context->Eip = guard->resume;
  return ExceptionContinueExecution;
}

// Calls entry() with the frame in place; answers 0 when it returned, 1 when
// it faulted. The callee-saved registers come back from the guard's own
// frame in both cases, so an entry point that leaves the stack wrong cannot
// spoil the caller either.
extern "C" __attribute__((naked)) int __cdecl QfCallGuarded(FARPROC) {
  asm(R"(
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    pushl $1f
    pushl $_QfGuardHandler
    pushl %fs:0
    movl %esp, %fs:0
    call *8(%ebp)
    xorl %eax, %eax
    jmp 2f
1:  movl $1, %eax
2:  movl -28(%ebp), %ecx
    movl %ecx, %fs:0
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
}

#endif

namespace {

#if defined(__i386__)
bool CallEntryPoint(FARPROC entry) {
  return QfCallGuarded(entry) == 0;
}
#else
bool CallEntryPoint(FARPROC entry) {
  reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void (*)()>(entry))();
  return true;
}
#endif

// ---- Registrations ---------------------------------------------------------

// Registers the type library in file through the automation library of the
// system folder; true when it is registered.
bool RegisterTypeLibrary(const wchar_t* file) {
  wchar_t path[kPathCapacity];
  size_t length = TextLength(AsText(file));
  if (length >= kPathCapacity) return false;
  for (size_t i = 0; i <= length; ++i) path[i] = file[i];

  HMODULE library = LoadSystemLibrary(L"oleaut32.dll");
  if (!library) return false;
  using LoadTypeLibExCall = HRESULT(STDAPICALLTYPE*)(LPCOLESTR, REGKIND, ITypeLib**);
  auto load = ProcAs<LoadTypeLibExCall>(GetProcAddress(library, "LoadTypeLibEx"));
  bool registered = false;
  if (load) {
    ITypeLib* typeLibrary = nullptr;
    if (SUCCEEDED(load(path, REGKIND_REGISTER, &typeLibrary))) {
      registered = true;
      if (typeLibrary) typeLibrary->Release();
    }
  }
  FreeLibrary(library);
  return registered;
}

// Stores "tool switches target" for the next log-on; the target is the
// destination in WorkPath, where the new file stands after the restart.
// False when it could not be stored. A tool that is not on this system cannot
// run then either: that is a registration that cannot start, not a failure
// to store one.
bool RegisterAtRestart(const wchar_t* tool, const wchar_t* switches, bool comServer) {
  wchar_t command[kToolCommandChars];
  if (!FormatToolCommand(command, kToolCommandChars, tool, switches, workBuffers.WorkPath)) return true;
  RunOnceResult stored = AddRunOnceCommand(command);
  if (stored == RunOnceNoKey || stored == RunOnceStoreFailed) return false;
  // The file still in place is unregistered now, so that only the new one
  // is registered once it has replaced the old.
  if (stored == RunOnceStored && comServer) SelfRegister(false);
  return true;
}

}  // namespace

bool RegisterComponent(const FileRecord& record, RegisterPlace place, const wchar_t* pendingPath) {
  const wchar_t* file =
      place == PlaceAtRestart && pendingPath && pendingPath[0] ? pendingPath : workBuffers.WorkPath;
  uint32_t kind = record.ModeFlags() & ModeFlags::RegistrationKindMask;

  // Both kind bits set count as a registry script.
  if (kind & ModeFlags::RegisterRegistryScript) {
    RunSystemTool(L"regedit", L"-s", file, true);
    return true;
  }
  if (kind == ModeFlags::RegisterTypeLibrary) {
    if (RegisterTypeLibrary(file)) return true;
    if (place != PlaceAtRestart) {
      RunSystemTool(L"regtlib", L"-q", workBuffers.WorkPath, true);
      return true;
    }
    return RegisterAtRestart(L"regtlib", L"-q", false);
  }
  if (place == PlaceInPlace) {
    SelfRegister(true);
    return true;
  }
  if (place == PlaceAtRestart) return RegisterAtRestart(L"regsvr32", L"/s", true);
  return true;
}

void SelfRegister(bool registerIt) {
  UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const wchar_t* dll = workBuffers.WorkPath;

  // Newer systems register through regsvr32, which runs with the rights and
  // the view of the system that a registration expects.
  if (runControl.isVistaOrLater) {
    wchar_t command[kToolCommandChars];
    if (FormatToolCommand(command, kToolCommandChars, L"regsvr32", registerIt ? L"/s" : L"/u /s", dll) &&
        StartCommandLine(command, true)) {
      SetErrorMode(previousMode);
      return;
    }
  }

  // In this process, with the DLL's folder current, as registration code
  // written for the older systems may expect (where the library search is
  // cut down to the system folder, the current folder is not searched).
  wchar_t saved[kPathCapacity];
  bool haveSaved = GetCurrentFolder(saved) != 0;
  wchar_t folder[kPathCapacity];
  size_t length = TextLength(AsText(dll));
  size_t cut = 0;
  for (size_t i = 0; i < length && i < kPathCapacity; ++i)
    if (dll[i] == L'\\') cut = i;
  if (cut > 0 && cut < kPathCapacity - 1) {
    for (size_t i = 0; i < cut; ++i) folder[i] = dll[i];
    // A drive root keeps its backslash: "C:" alone means that drive's current folder.
    if (cut == 2 && folder[1] == L':') folder[cut++] = L'\\';
    folder[cut] = 0;
    sysApi.SetCurrentDirectoryW(folder);
  }
  if (HMODULE library = sysApi.LoadLibraryW(dll)) {
    if (FARPROC entry = GetProcAddress(library, registerIt ? "DllRegisterServer" : "DllUnregisterServer"))
      CallEntryPoint(entry);
    FreeLibrary(library);
  }
  if (haveSaved) sysApi.SetCurrentDirectoryW(saved);
  SetErrorMode(previousMode);
}
