// qfdrive.exe: the wizard driver as a command, for scripts and for a person
// looking at a setup that runs.
//   qfdrive walk SETUP.exe [ARGUMENTS...]
//       starts the setup and walks its wizard as a user who says yes to
//       everything: on every page (and every message box) it prints one line
//       and waits for a line on its input before it goes on (a script takes
//       a screenshot in between):
//         page <n> <type> <banner title>
//         box <n> <text>
//         gone <n>     page n went by itself before the go-ahead came
//         end <exit code>
//       On a page it accepts a licence, fills empty fields, then presses
//       Next (or, on the finish page, its Cancel); a box is answered Yes or OK.
//   qfdrive dump
//       prints the controls of the setup that runs on the desktop.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "wizard_driver.h"

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &out[0], n, nullptr, nullptr);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Waits for the go-ahead line; false at the end of the input.
bool Proceed() {
  std::string line;
  return bool(std::getline(std::cin, line));
}

int Walk(const std::wstring& exe, const std::wstring& arguments) {
  qfdrive::Wizard w = qfdrive::Wizard::Start(exe, arguments);
  if (!w.Running()) {
    Say("error the setup did not start");
    return 2;
  }
  if (!w.WaitForPage()) {
    if (auto box = w.FindBox()) {
      Say("box 0 " + Utf8(box->text));
    } else {
      Say("end " + std::to_string(w.WaitForExit()));
      return 0;
    }
  }
  int pages = 0, boxes = 0;
  qfdrive::Outcome last = w.FindBox() ? qfdrive::Outcome::Box : qfdrive::Outcome::NewPage;
  for (int turns = 0; turns < 100; ++turns) {
    if (last == qfdrive::Outcome::NewPage) {
      HWND shown = w.Page();
      Say("page " + std::to_string(++pages) + " " + std::to_string(w.PageType()) + " " +
          Utf8(w.Text(qfdrive::Where::Banner, qfdrive::kBannerTitle)));
      if (!Proceed()) return 1;
      if (w.Page() != shown) {
        // The wizard moved on by itself meanwhile (the progress page ends
        // when the install does): what was taken of the page may show the
        // next one, and the new page is reported first.
        Say("gone " + std::to_string(pages));
        last = w.Page() ? qfdrive::Outcome::NewPage : w.WaitForChange(shown);
        continue;
      }
      last = w.Advance();
    } else if (last == qfdrive::Outcome::Box) {
      std::optional<qfdrive::Box> box = w.WaitForBox();
      if (!box) {
        last = w.WaitForChange(nullptr);
        continue;
      }
      Say("box " + std::to_string(++boxes) + " " + Utf8(box->text));
      if (!Proceed()) return 1;
      HWND before = w.Page();
      w.AnswerBox(box->yesNo ? IDYES : IDOK);
      last = w.WaitForChange(before);
    } else if (last == qfdrive::Outcome::Ended) {
      break;
    } else {
      Say(std::string("error ") + qfdrive::OutcomeName(last) + " on page type " + std::to_string(w.PageType()));
      std::fputs(Utf8(w.Describe()).c_str(), stderr);
      return 3;
    }
  }
  Say("end " + std::to_string(w.WaitForExit()));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"walk" && argc > 2) {
    std::wstring arguments;
    for (int i = 3; i < argc; ++i) arguments += (i > 3 ? L" " : L"") + std::wstring(argv[i]);
    return Walk(argv[2], arguments);
  }
  if (command == L"dump") {
    std::optional<qfdrive::Wizard> w = qfdrive::Wizard::AttachToAny();
    if (!w) {
      Say("no setup runs");
      return 1;
    }
    std::fputs(Utf8(w->Describe()).c_str(), stdout);
    return 0;
  }
  std::fputs("usage: qfdrive walk SETUP.exe [ARGUMENTS...] | qfdrive dump\n", stderr);
  return 2;
}
