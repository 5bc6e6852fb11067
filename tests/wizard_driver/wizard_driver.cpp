// The wizard driver: finding a setup's windows from outside its process,
// reading its controls, pressing, typing and answering boxes.
#include "wizard_driver.h"

#include <commctrl.h>

#include <cwchar>
#include <string>
#include <utility>

#include "support/late_ends.h"
#include "support/start_program.h"

namespace qfdrive {

namespace {

// Drives a setup wizard in another process purely through window messages, with a process handle
// and id as the link. The window tree is searched afresh on each call, so no window handle
// outlives a page change. Actions find a control through its frame, send or post a message, and
// the wait functions then poll until a page, a box or the end of the process shows. Polling goes
// through Running, which also notes when the setup's windows vanished, so that CheckEnd can report
// a process that lingers after them.
constexpr DWORD kSendTimeoutMs = 3000;
constexpr DWORD kPollMs = 20;
constexpr uint64_t kTicksPerMs = 10000;  // FILETIME units

// In the units and epoch of the exit time from GetProcessTimes, so CheckEnd can subtract one from
// the other.
uint64_t SystemTimeNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

bool IsDialogClass(HWND window) { return ClassOf(window) == L"#32770"; }

DWORD ProcessOf(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process;
}

// Keeps a hung setup from hanging the driver. A failed send answers 0, which can also be a genuine
// result; callers that must tell the two apart pass ok.
LRESULT SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* ok = nullptr) {
  DWORD_PTR result = 0;
  const bool sent = SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                        kSendTimeoutMs, &result) != 0;
  if (ok) *ok = sent;
  return sent ? LRESULT(result) : 0;
}

// Uses WM_GETTEXT because GetWindowText does not read the text of a control in another process.
// The buffer has room for the terminating null: "Next" gives length 4, a buffer of 5 and a final
// size of 4. A timeout in either message gives an empty text.
std::wstring TextOf(HWND window) {
  LRESULT length = SendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0);
  if (length <= 0) return {};
  std::wstring text(size_t(length) + 1, L'\0');
  LRESULT got = SendWithTimeout(window, WM_GETTEXT, WPARAM(text.size()), reinterpret_cast<LPARAM>(&text[0]));
  text.resize(got > 0 ? size_t(got) : 0);
  return text;
}

struct WindowSearch {
  DWORD process;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
  auto* s = reinterpret_cast<WindowSearch*>(context);
  if (ProcessOf(window) == s->process) s->found.push_back(window);
  // TRUE keeps the enumeration going, since a process can own several top-level windows.
  return TRUE;
}

// The top-level windows of a process.
std::vector<HWND> TopWindows(DWORD process) {
  WindowSearch search{process, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool ShowsAWindow(DWORD process) {
  for (HWND w : TopWindows(process))
    if (IsWindowVisible(w)) return true;
  return false;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

// Message boxes have the same dialog class as the page host; the button bar tells them apart.
// PageHost and FindBox both rely on this.
bool IsHost(HWND window) { return IsDialogClass(window) && GetDlgItem(window, kFrameButtonBar) != nullptr; }

bool IsRadioButton(HWND window) {
  // The low style bits hold one number, not separate flags, so they are masked and compared as a
  // whole.
  LONG type = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
  return _wcsicmp(ClassOf(window).c_str(), L"Button") == 0 && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
}

// Looks at the style only, so the caller must first check that the class is Button: a static text
// with SS_RIGHT has the same low bits (2) as BS_CHECKBOX.
bool IsCheckable(HWND window) {
  LONG type = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
         type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// Takes a snapshot: later changes in the setup do not reach the returned Control, and waiting for
// a change needs a new Find.
Control Read(HWND window, Where where, HWND host) {
  Control c;
  c.window = window;
  c.where = where;
  c.className = ClassOf(window);
  c.id = GetDlgCtrlID(window);
  c.text = TextOf(window);
  c.visible = IsWindowVisible(window) != 0;
  c.enabled = IsWindowEnabled(window) != 0;
  if (_wcsicmp(c.className.c_str(), L"Button") == 0 && IsCheckable(window))
    c.checked = SendWithTimeout(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (_wcsicmp(c.className.c_str(), PROGRESS_CLASSW) == 0) c.position = int(SendWithTimeout(window, PBM_GETPOS, 0, 0));
  GetWindowRect(window, &c.rect);
  // Turns the two corners of the rectangle from screen coordinates into the host's client
  // coordinates, so they do not depend on where the wizard stands on the desktop.
  MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&c.rect), 2);
  return c;
}

}  // namespace

const char* WhereName(Where where) {
  switch (where) {
    case Where::Page: return "page";
    case Where::Banner: return "banner";
    case Where::LeftPanel: return "left panel";
    case Where::ButtonBar: return "button bar";
  }
  return "?";
}

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::NewPage: return "new page";
    case Outcome::Box: return "message box";
    case Outcome::Ended: return "ended";
    case Outcome::Timeout: return "timeout";
    case Outcome::NotPressed: return "not pressed";
  }
  return "?";
}

// Pixels lie row by row from the top: with width 100, the point (3, 2) is index 203. A pixel is
// 0x00RRGGBB while COLORREF is 0x00BBGGRR, so 0x112233 comes back as 0x332211. Outside the picture
// the answer is 0xFFFFFFFF, which no colour can equal because RGB leaves the top byte zero.
COLORREF Capture::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
  uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

Wizard Wizard::Start(const std::wstring& exe, const std::wstring& arguments) {
  Wizard w;
  PROCESS_INFORMATION pi;
  if (!qftest::StartProgram(exe, arguments, &pi)) return w;
  w.process_ = pi.hProcess;
  w.processId_ = pi.dwProcessId;
  // Ownership makes the destructor end a setup that still runs; an attached one is merely let go.
  w.owned_ = true;
  return w;
}

// Leaves owned_ unset, so the setup outlives this object. If the process cannot be opened, the id
// is 0 as well.
Wizard Wizard::Attach(DWORD processId) {
  Wizard w;
  w.process_ = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, processId);
  w.processId_ = w.process_ ? processId : 0;
  return w;
}

std::optional<Wizard> Wizard::AttachToAny() {
  HWND main = FindWindowW(L"ViduViClass", nullptr);
  if (!main) return std::nullopt;
  Wizard w = Attach(ProcessOf(main));
  if (!w.process_) return std::nullopt;
  return w;
}

Wizard::Wizard(Wizard&& other) noexcept { *this = std::move(other); }

Wizard& Wizard::operator=(Wizard&& other) noexcept {
  if (this != &other) {
    this->~Wizard();
    process_ = other.process_;
    processId_ = other.processId_;
    owned_ = other.owned_;
    sawWindow_ = other.sawWindow_;
    windowsGoneAt_ = other.windowsGoneAt_;
    lastLook_ = other.lastLook_;
    endChecked_ = other.endChecked_;
    // The source must give up the handle, or its destructor would end the process and close the
    // handle the target now uses.
    other.process_ = nullptr;
    other.processId_ = 0;
    other.owned_ = false;
  }
  return *this;
}

Wizard::~Wizard() {
  if (!process_) return;
  if (owned_ && Running()) {
    TerminateProcess(process_, 0xDEAD);
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
  process_ = nullptr;
}

// Const, yet it keeps the record CheckEnd works from: whether a window was ever seen, when the
// windows went, and the last look. The times are only as fine as the calls are frequent, which is
// why the wait loops call it on each turn. A window that reappears resets windowsGoneAt_ to 0, so
// a gap between two windows does not count as the end.
bool Wizard::Running() const {
  if (!process_) return false;
  const uint64_t now = SystemTimeNow();
  // Anything but a timeout counts as ended, a failed wait included.
  if (WaitForSingleObject(process_, 0) != WAIT_TIMEOUT) {
    CheckEnd(now);
    return false;
  }
  if (ShowsAWindow(processId_)) {
    sawWindow_ = true;
    windowsGoneAt_ = 0;
  } else if (sawWindow_ && !windowsGoneAt_) {
    windowsGoneAt_ = now;
  }
  lastLook_ = now;
  return true;
}

// Runs its check once per process and appends to LateEnds instead of failing here. The gap runs
// from the moment the windows were found gone to the exit time: gone at 2000 ms and ended at 2700
// ms makes 700 ms, reported if that exceeds kEndAfterLastWindowMs.
void Wizard::CheckEnd(uint64_t now) const {
  if (endChecked_) return;
  endChecked_ = true;
  // A setup that never showed a window (a silent one) has no wizard to end with.
  if (!sawWindow_) return;
  uint64_t from = windowsGoneAt_;
  if (!from) {
    // The last look still found a window: the end followed it closely
    // unless that look is long past, when nothing can be told.
    if (now - lastLook_ > 200 * kTicksPerMs) return;
    from = lastLook_;
  }
  FILETIME created, exited, kernel, user;
  // The current time is only the fallback; it may be well past the real end if nobody polled in
  // between.
  uint64_t end = now;
  if (GetProcessTimes(process_, &created, &exited, &kernel, &user) && (exited.dwHighDateTime || exited.dwLowDateTime))
    end = uint64_t(exited.dwHighDateTime) << 32 | exited.dwLowDateTime;
  // The limit is added to from instead of subtracting first: the values are unsigned, and end -
  // from would wrap if end were the earlier one.
  if (end > from + qftest::kEndAfterLastWindowMs * kTicksPerMs) {
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    qftest::LateEnds() += "setup " + std::to_string(processId_) + " (exit code " + std::to_string(int(code)) +
                          ") ended " + std::to_string((end - from) / kTicksPerMs) +
                          " ms after its last window went\n";
  }
}

HWND Wizard::MainWindow() const {
  for (HWND w : TopWindows(processId_))
    if (ClassOf(w) == L"ViduViClass") return w;
  return nullptr;
}

// The host is looked for inside the main window first, then among the top-level windows of the
// process.
HWND Wizard::PageHost() const {
  if (HWND main = MainWindow())
    for (HWND child : ChildrenOf(main))
      if (IsHost(child)) return child;
  for (HWND w : TopWindows(processId_))
    if (IsHost(w)) return w;
  return nullptr;
}

HWND Wizard::Frame(Where where) const {
  HWND host = PageHost();
  if (!host) return nullptr;
  switch (where) {
    case Where::Banner: return GetDlgItem(host, kFrameBanner);
    case Where::LeftPanel: return GetDlgItem(host, kFrameLeftPanel);
    case Where::ButtonBar: return GetDlgItem(host, kFrameButtonBar);
    case Where::Page:
      for (HWND child : ChildrenOf(host)) {
        // A page's control id is kFramePage plus its type, for types 0 to 14; PageType subtracts
        // the base again.
        int id = GetDlgCtrlID(child);
        if (id >= kFramePage && id < kFramePage + 15) return child;
      }
      return nullptr;
  }
  return nullptr;
}

int Wizard::PageType() const {
  HWND page = Page();
  return page ? GetDlgCtrlID(page) - kFramePage : -1;
}

// WM_NULL does nothing by itself; an answer shows that the main window's thread is handling
// messages again. False also when there is no main window.
bool Wizard::Sync(DWORD timeoutMs) const {
  HWND main = MainWindow();
  if (!main) return false;
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, timeoutMs, &result) != 0;
}

bool Wizard::WaitForPage(DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
  // 0x20, or 32 ms.
  while (GetTickCount() - start < timeoutMs) {
    if (!Running()) return false;
    HWND page = Page();
    if (page && IsWindowVisible(page) && Sync()) return Page() == page;
    Sleep(kPollMs);
  }
  return false;
}

// The order of the checks sets the priority: an ended process first, then a box, which is reported
// even if a new page is up behind it. With a null previous, any visible page counts as new.
Outcome Wizard::WaitForChange(HWND previous, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    if (!Running()) return Outcome::Ended;
    if (FindBox()) return Outcome::Box;
    HWND page = Page();
    if (page && page != previous && IsWindowVisible(page) && Sync()) {
      // The page may have been replaced during the Sync; then the loop looks again.
      if (Page() == page) return Outcome::NewPage;
    }
    Sleep(kPollMs);
  }
  return Outcome::Timeout;
}

std::vector<Control> Wizard::Controls(Where where) const {
  std::vector<Control> found;
  HWND frame = Frame(where), host = PageHost();
  if (!frame) return found;
  for (HWND child : ChildrenOf(frame))
    if (IsWindowVisible(child)) found.push_back(Read(child, where, host));
  return found;
}

std::vector<Control> Wizard::AllControls() const {
  std::vector<Control> all;
  for (Where where : {Where::Banner, Where::LeftPanel, Where::Page, Where::ButtonBar})
    for (Control& c : Controls(where)) all.push_back(c);
  return all;
}

// Finds hidden controls too, unlike Controls, so callers must check visible themselves. A missing
// control gives an empty Control whose exists() is false.
Control Wizard::Find(Where where, int id) const {
  HWND frame = Frame(where);
  HWND control = frame ? GetDlgItem(frame, id) : nullptr;
  if (!control) return Control{};
  return Read(control, where, PageHost());
}

std::wstring Wizard::WindowText(HWND window) const { return window ? TextOf(window) : std::wstring(); }

bool Wizard::Click(Where where, int id) {
  Control c = Find(where, id);
  if (!c.exists() || !c.visible || !c.enabled) return false;
  // Posted, because a click that opens a modal box would hold up a sent message until the box
  // closes. True means queued, not yet handled.
  return PostMessageW(c.window, BM_CLICK, 0, 0) != 0;
}

Outcome Wizard::Press(int barButton, DWORD timeoutMs) {
  // Read before the click; a quick page change would otherwise be taken for the old page and the
  // wait would time out.
  HWND before = Page();
  if (!Click(Where::ButtonBar, barButton)) return Outcome::NotPressed;
  return WaitForChange(before, timeoutMs);
}

bool Wizard::SetText(Where where, int id, const std::wstring& text) {
  Control c = Find(where, id);
  if (!c.exists()) return false;
  bool ok = false;
  SendWithTimeout(c.window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), &ok);
  return ok;
}

// Each character goes in at the caret like a keystroke, so existing text stays, whereas SetText
// replaces it. If a send fails midway, the characters before it remain in the field.
bool Wizard::Type(Where where, int id, const std::wstring& text) {
  Control c = Find(where, id);
  if (!c.exists()) return false;
  // Sent, not posted: Sync sends too, and a sent message overtakes posted
  // ones, so after posted characters Sync could return before the field and
  // its page had seen them.
  for (wchar_t ch : text) {
    bool ok = false;
    SendWithTimeout(c.window, WM_CHAR, WPARAM(ch), 1, &ok);
    if (!ok) return false;
  }
  return Sync();
}

// Without a target the key goes to the focused window of the setup's GUI thread, or to the page
// host if there is none. It is posted because dialog keys such as Tab are handled in the message
// loop, which sent messages bypass.
bool Wizard::Key(UINT virtualKey, HWND target) {
  if (!target) {
    HWND main = MainWindow();
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (main && GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info)) target = info.hwndFocus;
    if (!target) target = PageHost();
  }
  if (!target) return false;
  // Builds the lParam of a real keystroke: repeat count 1 in the low word, scan code from bit 16,
  // and for the release bits 30 and 31. Enter with scan code 0x1C gives 0x001C0001 down and
  // 0xC01C0001 up.
  const LPARAM scan = LPARAM(MapVirtualKeyW(virtualKey, 0)) << 16;
  return PostMessageW(target, WM_KEYDOWN, virtualKey, scan | 1) &&
         PostMessageW(target, WM_KEYUP, virtualKey, scan | 1 | (LPARAM(3) << 30));
}

bool Wizard::SysCommand(WPARAM command, HWND target) {
  if (!target) target = MainWindow();
  return target && PostMessageW(target, WM_SYSCOMMAND, command, 0);
}

// Any visible dialog of the process without a button bar counts as a box.
std::optional<Box> Wizard::FindBox() const {
  for (HWND w : TopWindows(processId_)) {
    if (!IsDialogClass(w) || !IsWindowVisible(w) || IsHost(w)) continue;
    Box box;
    box.window = w;
    box.caption = TextOf(w);
    // The text of a message box has the control id -1, which is 0xFFFF in 16 bits.
    if (HWND text = GetDlgItem(w, 0xFFFF)) box.text = TextOf(text);
    box.yesNo = GetDlgItem(w, IDYES) != nullptr;
    box.okCancel = GetDlgItem(w, IDOK) != nullptr && GetDlgItem(w, IDCANCEL) != nullptr;
    return box;
  }
  return std::nullopt;
}

std::optional<Box> Wizard::WaitForBox(DWORD timeoutMs) const {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    if (auto box = FindBox()) {
      // The box has its controls once its thread answers.
      Sync();
      // Read again, since the first look may have come before the text and buttons existed; empty
      // if the box has gone meanwhile.
      return FindBox();
    }
    if (!Running()) break;
    Sleep(kPollMs);
  }
  return std::nullopt;
}

bool Wizard::AnswerBox(int button) {
  std::optional<Box> box = FindBox();
  if (!box) return false;
  HWND window = box->window;
  // The same message the button itself would send its dialog: the id in the low word, BN_CLICKED
  // in the high word. The box therefore needs no focus.
  if (!PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(window, button))))
    return false;
  // Wait for the box to go, so that the next look does not find it again.
  const DWORD start = GetTickCount();
  while (IsWindow(window) && IsWindowVisible(window) && GetTickCount() - start < 5000) Sleep(kPollMs);
  return true;
}

// Only empty, enabled, writable edit fields are filled, so defaults the setup put in stay as they
// are. The result tells whether anything was changed.
bool Wizard::FillPage(const std::wstring& filler) {
  bool changed = false;
  for (const Control& c : Controls(Where::Page)) {
    if (!c.enabled) continue;
    if (c.id == 1002 && IsRadioButton(c.window) && !c.checked) {
      // The click is posted, so it is handled after anything sent (Sync
      // included): its effect is waited for.
      if (Click(Where::Page, c.id)) {
        changed = true;
        for (DWORD start = GetTickCount(); !Find(Where::Page, c.id).checked && GetTickCount() - start < 5000;)
          Sleep(10);
      }
    } else if (_wcsicmp(c.className.c_str(), L"Edit") == 0 && c.text.empty() &&
               !(GetWindowLongW(c.window, GWL_STYLE) & ES_READONLY)) {
      changed |= SetText(Where::Page, c.id, filler);
    }
  }
  if (changed) Sync();
  return changed;
}

Outcome Wizard::Advance(DWORD timeoutMs) {
  // The progress page moves on by itself when the install ends; its only
  // button is Cancel.
  if (PageType() == kProgressPage) return WaitForChange(Page(), timeoutMs);
  FillPage();
  // Looked up after FillPage, since a filled field or a chosen radio button may be what enables
  // Next. Cancel is pressed only when Next is not usable.
  Control next = Find(Where::ButtonBar, kNext);
  if (next.exists() && next.visible && next.enabled) return Press(kNext, timeoutMs);
  Control cancel = Find(Where::ButtonBar, kCancel);
  if (cancel.exists() && cancel.visible && cancel.enabled) return Press(kCancel, timeoutMs);
  return Outcome::NotPressed;
}

// Polls through Running instead of one long wait, so that the moment the windows go is still
// recorded. A setup that outlasts the timeout is ended with code 0xDEAD, which is also the answer
// when there is no process.
int Wizard::WaitForExit(DWORD timeoutMs) {
  if (!process_) return 0xDEAD;
  const DWORD start = GetTickCount();
  while (Running() && GetTickCount() - start < timeoutMs) WaitForSingleObject(process_, 10);
  if (Running()) {
    TerminateProcess(process_, 0xDEAD);
    WaitForSingleObject(process_, 5000);
  }
  DWORD code = 0xDEAD;
  GetExitCodeProcess(process_, &code);
  return int(code);
}

namespace {

// The pixels of a screen rectangle (0x00RRGGBB).
std::vector<uint32_t> ScreenPixels(int left, int top, int width, int height) {
  std::vector<uint32_t> out;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, so row 0 is the top row, as Capture::At expects.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && bits) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY);
    // GDI may batch its calls; the copy must be finished before the bits are read directly.
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    out.assign(p, p + size_t(width) * size_t(height));
    // The fourth byte carries no colour; clearing it keeps it from making two equal pictures
    // differ in Grab.
    for (uint32_t& px : out) px &= 0xFFFFFF;
    // A bitmap cannot be deleted while it is selected into a device context.
    SelectObject(memory, old);
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return out;
}

}  // namespace

// Copies from the screen, not from the window, so whatever covers the window is in the picture
// too.
Capture Wizard::Grab(HWND window) const {
  Capture c;
  RECT client{};
  if (!window || !GetClientRect(window, &client)) return c;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  c.left = origin.x;
  c.top = origin.y;
  c.width = client.right;
  c.height = client.bottom;
  if (c.width <= 0 || c.height <= 0) return c;
  // Painting follows the messages that caused it: the picture is taken
  // once two looks 50 ms apart agree.
  Sync();
  c.pixels = ScreenPixels(c.left, c.top, c.width, c.height);
  // Ends after at most 40 pauses of 50 ms, about 2 seconds plus the copying. A window that never
  // settles, such as one with an animation, gives the latest picture.
  for (int tries = 0; tries < 40; ++tries) {
    Sleep(50);
    std::vector<uint32_t> again = ScreenPixels(c.left, c.top, c.width, c.height);
    const bool same = again == c.pixels;
    c.pixels = std::move(again);
    if (same) break;
  }
  return c;
}

std::wstring Wizard::Describe() const {
  std::wstring out = L"page type " + std::to_wstring(PageType()) + L"\n";
  for (const Control& c : AllControls()) {
    std::string where = WhereName(c.where);
    // One line per visible control, for example: button bar 7 Button disabled "Next". A negative
    // position marks a control that is no progress bar and is left out.
    out += std::wstring(where.begin(), where.end()) + L" " + std::to_wstring(c.id) + L" " + c.className +
           (c.enabled ? L"" : L" disabled") + (c.checked ? L" checked" : L"") +
           (c.position >= 0 ? L" at " + std::to_wstring(c.position) : L"") + L" \"" + c.text + L"\"\n";
  }
  if (auto box = FindBox()) out += L"box \"" + box->text + L"\"\n";
  return out;
}

}  // namespace qfdrive
