// Test base of the page tests: setups built with libqfpack around the real
// qfsetup.exe, shown under Wine and driven from outside as a user does
// (qfdrive). Each test installs into a folder of its own.
#pragma once
#include "e2e_fixture.h"
#include "wizard_driver.h"

namespace pagetest {

using namespace e2e;
using qf::builder::ControlSpec;
using qf::builder::LanguageSpec;
using qf::builder::LayoutSpec;
using qfdrive::Outcome;
using qfdrive::Where;

constexpr int kExitCancelled = 15;

// Window styles of the explicit layouts (the builder takes them as numbers).
constexpr uint32_t kVisibleChild = WS_CHILD | WS_VISIBLE;

inline ControlSpec Control(uint16_t kind, uint16_t id, uint32_t style, int left, int top, int right, int bottom) {
  ControlSpec c;
  c.kind = kind;
  c.id = id;
  c.style = kVisibleChild | style;
  c.left = left;
  c.top = top;
  c.right = right;
  c.bottom = bottom;
  return c;
}

inline std::string Show(const std::wstring& text) {
  return Narrow(text);
}

class Pages : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    project_.setup.silent = false;
    AddFile("a.txt", Text("alpha"));
    AddFile("sub\\b.txt", Text("beta"));
    // The folder exists, so that no page asks whether to create it.
    CreateDirectoryW(app_.c_str(), nullptr);
  }

  // The English language, made on first use, for messages of the test's own.
  LanguageSpec& English() {
    if (project_.languages.empty()) {
      LanguageSpec en;
      en.id = "en";
      project_.languages.push_back(en);
    }
    return project_.languages.front();
  }
  void Say(int group, int index, const std::string& text) { English().messages[{group, index}] = text; }

  qfdrive::Wizard Start(const std::wstring& arguments = L"") {
    Build();
    return qfdrive::Wizard::Start(Setup(), arguments);
  }

  // Next from page to page until the finish page (or the end); the progress
  // page moves on by itself (Cancel is all it offers), and between two pages
  // there may be none for a moment.
  void WalkToFinish(qfdrive::Wizard& w) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < 60000 && w.Running();) {
      int type = w.PageType();
      if (type == 6) return;
      if (type == 5 || type < 0) {
        Sleep(20);
        continue;
      }
      if (w.Advance(60000) == Outcome::Box) return;
    }
  }

  // The driver posts its clicks, so they are handled after anything it sends:
  // a test waits for what a click does instead.
  static bool Eventually(const std::function<bool()>& condition, DWORD timeoutMs = 5000) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(10))
      if (condition()) return true;
    return condition();
  }
  static bool Checked(qfdrive::Wizard& w, int id) { return w.Find(Where::Page, id).checked; }

  bool Installed() const { return ReadAll(App(L"a.txt")) == Text("alpha") && ReadAll(App(L"sub\\b.txt")) == Text("beta"); }
};

}  // namespace pagetest
