// The fixture of the choosing pages' tests: real setups built with
// libqfpack, driven from outside through the wizard driver.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <commctrl.h>

#include <cstdio>
#include <string>

#include "builder/compress.h"
#include "e2e_fixture.h"
#include "format/container.h"
#include "format/container_write.h"
#include "format/filetable_write.h"
#include "wizard_driver.h"

namespace choosing {

using qfdrive::Outcome;
using qfdrive::Where;
namespace F = qf::format;


using qfdrive::Outcome;
using qfdrive::Where;
namespace F = qf::format;

constexpr int kFolderEdit = 1004;
constexpr int kBrowse = 1005;
constexpr int kNameEdit = 1028;
constexpr int kCompanyEdit = 1029;
constexpr int kTree = 1138;

class ChoosingPages : public e2e::E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    project_.setup.silent = false;
    english_.id = "en";
    for (int i : {5, 6, 11, 35}) english_.messages[{7, i}] = "7/" + std::to_string(i);
    english_.messages[{7, 10}] = "7/10 %s";
    english_.messages[{3, 3}] = "three-three";
    english_.messages[{3, 4}] = "three-four";
    english_.messages[{3, 5}] = "three-five";
  }

  // A test may start the wizard more than once: English goes in once, as it
  // is now.
  qfdrive::Wizard Start(const std::wstring& arguments = L"") {
    std::erase_if(project_.languages, [&](const auto& language) { return language.id == english_.id; });
    project_.languages.push_back(english_);
    Build();
    qfdrive::Wizard w = qfdrive::Wizard::Start(Setup(), arguments);
    EXPECT_TRUE(w.WaitForPage()) << "no page appeared";
    return w;
  }

  // Presses Next and expects the box with this text (answered), the page
  // staying.
  void NextGivesBox(qfdrive::Wizard& w, const std::wstring& text, int answer = IDOK) {
    SCOPED_TRACE(e2e::Narrow(text));
    ASSERT_EQ(w.Next(), Outcome::Box) << e2e::Narrow(w.Describe());
    std::optional<qfdrive::Box> box = w.FindBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, text);
    w.AnswerBox(answer);
  }
  void StaysOn(qfdrive::Wizard& w, HWND page) {
    ASSERT_TRUE(w.Sync());
    EXPECT_FALSE(w.FindBox()) << "a further message";
    EXPECT_EQ(w.Page(), page) << "the page was left";
  }

  // The focus of the setup's thread.
  static HWND Focus(const qfdrive::Wizard& w) {
    GUITHREADINFO info{sizeof info};
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(w.MainWindow(), nullptr), &info)) return nullptr;
    return info.hwndFocus;
  }

  // The stored size of a package file becomes `size`, so that the space check
  // finds too little room without a huge file (the check runs before any file
  // is written).
  void BuildWithSize(const std::u16string& name, uint64_t size) {
    project_.languages.push_back(english_);
    qf::builder::ComposedPackage composed = qf::builder::ComposePackage(project_, options_);
    for (F::ChunkModel& c : composed.chunks) {
      if (c.id != uint16_t(F::ChunkId::FileTable)) continue;
      qf::builder::ByteVector body = c.body;
      if (c.flags & F::ChunkFlags::Compressed) {
        F::CompressedBodyModel b = F::DecodeCompressedBody(std::span<const uint8_t>(body.data(), body.size()));
        body = qf::builder::DecodeStream(b.stream.data(), b.stream.size());
        c.flags &= uint16_t(~F::ChunkFlags::Compressed);
      }
      F::FileTableModel t = F::DecodeFileTable(std::span<const uint8_t>(body.data(), body.size()));
      for (auto& r : t.records)
        if (r.relativeName == name) r.size = size;
      c.body = F::EncodeFileTable(t);
    }
    Write(composed);
  }

  // The depth of the item selected in the tree of the shell's folder
  // dialog (the desktop is 0); -1 without a tree or selection.
  static int SelectedDepth(HWND dialog) {
    HWND tree = FindWindowExW(dialog, nullptr, L"SysTreeView32", nullptr);
    for (HWND child = nullptr; !tree && (child = FindWindowExW(dialog, child, nullptr, nullptr));)
      tree = FindWindowExW(child, nullptr, L"SysTreeView32", nullptr);
    if (!tree) return -1;
    LRESULT item = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    if (!item) return -1;
    int depth = 0;
    while ((item = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, item)) != 0) ++depth;
    return depth;
  }

  // Browse with the field showing folder, then a button of the shell's
  // folder dialog once it shows the folder selected. Wine's dialog now and
  // then keeps its own first selection instead of the one the setup asks
  // for while it fills its tree; the dialog is then opened again.
  void BrowseAndPress(qfdrive::Wizard& w, const std::wstring& folder, int button) {
    // Desktop, computer, drive, then one level per folder below the drive.
    int depth = 2;
    for (size_t i = 3; i < folder.size(); ++i) depth += folder[i] == L'\\';
    depth += folder.size() > 3 ? 1 : 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      ASSERT_TRUE(w.SetText(Where::Page, kFolderEdit, folder));
      ASSERT_TRUE(w.Click(Where::Page, kBrowse));
      std::optional<qfdrive::Box> dialog = w.WaitForBox();
      ASSERT_TRUE(dialog) << "no folder dialog";
      // Wine fills the tree level by level as it selects; on a loaded
      // machine that takes seconds.
      bool shown = false;
      int seen = -1;
      for (int i = 0; i < 400 && !(shown = (seen = SelectedDepth(dialog->window)) >= depth); ++i) Sleep(50);
      HWND ok = GetDlgItem(dialog->window, IDOK);
      ASSERT_NE(ok, nullptr);
      if (shown) {
        EXPECT_TRUE(IsWindowEnabled(ok)) << "the folder exists";
      } else {
        std::fprintf(stderr, "folder dialog: selection at depth %d of %d after 20 s, opened again\n", seen, depth);
      }
      PostMessageW(GetDlgItem(dialog->window, shown ? button : IDCANCEL), BM_CLICK, 0, 0);
      for (int i = 0; i < 100 && IsWindow(dialog->window); ++i) Sleep(50);
      ASSERT_TRUE(w.Sync());
      if (shown) return;
    }
    ADD_FAILURE() << "the folder dialog never showed " << e2e::Narrow(folder);
  }

  qf::builder::LanguageSpec english_;
};

}  // namespace choosing
