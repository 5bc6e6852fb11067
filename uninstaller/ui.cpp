// The windows of qfuninst.exe.
#include "ui.h"

#include <commctrl.h>

#include "format/uninstdata.h"

using namespace qf::format;

namespace {

// Size of the client area, without frame and caption; the children are placed inside it.
constexpr int kWidth = 420;
constexpr int kHeight = 130;

LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // The removal cannot be broken off halfway: closing the window is ignored.
  if (message == WM_CLOSE) return 0;
  if (message == WM_CTLCOLORSTATIC) return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  return DefWindowProcW(window, message, w, l);
}

// Handles whatever is queued and returns without waiting, so the window keeps repainting between
// steps of work done on the same thread.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Uses the font the user has set for message boxes, or a stock font when that cannot be read or
// created.
HFONT MessageFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    if (HFONT f = CreateFontIndirectW(&metrics.lfMessageFont)) return f;
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace

// A box that fails to open returns 0, which counts as No.
bool AskToRemove(const UninstallerTexts& texts) {
  return MessageBoxW(nullptr, texts.text[UninstallConfirm], texts.text[UninstallTitle],
                     MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
}

void ShowMessage(const UninstallerTexts& texts, const wchar_t* text, UINT icon, HWND owner) {
  MessageBoxW(owner, text, texts.text[UninstallTitle], MB_OK | icon | MB_SETFOREGROUND);
}

void OpenProgress(ProgressWindow& p, const UninstallerTexts& texts, unsigned total) {
  p = ProgressWindow{};
  // A total of 0 becomes 1, so the bar never gets an empty range.
  p.total = total ? total : 1;
  // The progress bar's window class has to be registered before the bar is created below.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW cls{};
  cls.lpfnWndProc = ProgressProc;
  cls.hInstance = instance;
  cls.hCursor = LoadCursorW(nullptr, IDC_WAIT);
  cls.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  cls.lpszClassName = kProgressClass;
  RegisterClassW(&cls);

  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  RECT frame{0, 0, kWidth, kHeight};
  DWORD style = WS_POPUP | WS_CAPTION | WS_BORDER;
  // CreateWindowExW wants the outer size, so the client size is widened by caption and borders
  // first.
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  int w = frame.right - frame.left, h = frame.bottom - frame.top;
  // Centred in the work area, which leaves out the taskbar: an outer width of 426 in an area 1920
  // wide starts at 747.
  p.window =
      CreateWindowExW(WS_EX_DLGMODALFRAME, kProgressClass, texts.text[UninstallTitle], style,
                      area.left + (area.right - area.left - w) / 2,
                      area.top + (area.bottom - area.top - h) / 2, w, h, nullptr, nullptr, instance, nullptr);
  // Without a window the handles stay null, and StepProgress returns at once, so the work can go
  // on without a display.
  if (!p.window) return;
  HFONT font = MessageFont();
  HWND label = CreateWindowExW(0, L"STATIC", texts.text[UninstallProgress], WS_CHILD | WS_VISIBLE | SS_LEFT,
                               16, 16, kWidth - 32, 48, p.window, nullptr, instance, nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  p.bar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 16, 76, kWidth - 32, 20,
                          p.window, nullptr, instance, nullptr);
  SendMessageW(p.bar, PBM_SETRANGE32, 0, LPARAM(p.total));
  ShowWindow(p.window, SW_SHOWNORMAL);
  UpdateWindow(p.window);
  Pump();
}

void StepProgress(ProgressWindow& p) {
  if (!p.window) return;
  // Steps beyond the announced total leave the bar full.
  if (p.done < p.total) ++p.done;
  SendMessageW(p.bar, PBM_SETPOS, WPARAM(p.done), 0);
  Pump();
}

void CloseProgress(ProgressWindow& p) {
  // Destroys the window directly, since ProgressProc ignores WM_CLOSE; the label and bar go with
  // it. The reset afterwards turns later StepProgress calls into no-ops.
  if (p.window) DestroyWindow(p.window);
  Pump();
  p = ProgressWindow{};
}
