// Hostile wizard data against real setups under Wine, driven from outside:
// texts and trees large enough to freeze the wizard keep the page answering
// and the process small, and damaged wizard data is refused with the
// damaged-package notice (or the built-in text when the message groups
// themselves are broken) instead of ending without a word.
#include "pages_fixture.h"
// After windows.h:
#include <psapi.h>

#include "format/header.h"
#include "format/language_write.h"

namespace pagetest {
namespace {

namespace F = qf::format;

// The peak memory of a process (its working set and its committed bytes),
// read from outside.
struct PeakMemory {
  size_t workingSet = 0;
  size_t committed = 0;
};
PeakMemory PeakOf(DWORD processId) {
  PeakMemory peak;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (!process) return peak;
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(process, &counters, sizeof counters)) {
    peak.workingSet = counters.PeakWorkingSetSize;
    peak.committed = counters.PeakPagefileUsage;
  }
  CloseHandle(process);
  return peak;
}

// Milliseconds the window takes to answer a message; a window that does not
// answer within the limit counts as the limit.
DWORD AnswerTime(HWND window, DWORD limitMs) {
  DWORD start = GetTickCount();
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, limitMs, &result)) return limitMs;
  return GetTickCount() - start;
}

constexpr DWORD kAnswerMs = 1000;
constexpr size_t kPeakLimit = size_t(64) << 20;

std::u16string Repeat(const std::u16string& piece, size_t times) {
  std::u16string s;
  s.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}

using ChunkChange = std::function<void(std::vector<F::ChunkModel>&)>;

// Changes every LanguageBlock of the package through its model.
ChunkChange InLanguageBlocks(const std::function<void(F::LanguageBlockModel&)>& change) {
  return [change](std::vector<F::ChunkModel>& chunks) {
    for (F::ChunkModel& c : chunks) {
      if (c.id != uint16_t(F::ChunkId::LanguageBlock)) continue;
      F::LanguageBlockModel m = F::DecodeLanguageBlock(c.body);
      change(m);
      c.body = F::EncodeLanguageBlock(m);
    }
  };
}

class Hostile : public Pages {
 protected:
  // The project's package, stored uncompressed and changed before it is
  // written: the builder refuses what a hostile package brings.
  void BuildChanged(const ChunkChange& change) {
    options_.compressChunks = false;
    qf::builder::ComposedPackage composed = qf::builder::ComposePackage(project_, options_);
    change(composed.chunks);
    Write(composed);
  }

  // The page of type `type` comes up (after Next from the welcome page when
  // it is not the first), answers at once and keeps answering while the
  // user looks at it, and the process never grew past the limit.
  void ExpectAnsweringPage(int type) {
    DWORD started = GetTickCount();
    qfdrive::Wizard w = qfdrive::Wizard::Start(Setup());
    ASSERT_TRUE(w.WaitForPage(20000)) << "no page appeared";
    const DWORD upMs = GetTickCount() - started;
    // A plain welcome page comes up in about 0.3 s.
    EXPECT_LT(upMs, 4 * kAnswerMs) << "the first page came up late";
    if (type != 0) {
      ASSERT_EQ(w.PageType(), 0);
      HWND welcome = w.Page();
      DWORD pressed = GetTickCount();
      ASSERT_TRUE(w.Click(Where::ButtonBar, qfdrive::kNext));
      ASSERT_EQ(w.WaitForChange(welcome, 10000), Outcome::NewPage) << "no page after Next";
      EXPECT_LT(GetTickCount() - pressed, 2 * kAnswerMs) << "the page came up late";
    }
    ASSERT_EQ(w.PageType(), type);
    for (int probe = 0; probe < 4; ++probe) {
      EXPECT_LT(AnswerTime(w.Page(), kAnswerMs), kAnswerMs) << "probe " << probe;
      Sleep(250);
    }
    PeakMemory peak = PeakOf(w.processId());
    printf("page %d up after %lu ms; peak working set %zu KiB, committed %zu KiB\n", type, upMs,
           peak.workingSet >> 10, peak.committed >> 10);
    EXPECT_GT(peak.workingSet, 0u) << "the peak could not be read";
    EXPECT_LT(peak.workingSet, kPeakLimit) << "peak working set";
    EXPECT_LT(peak.committed, kPeakLimit) << "peak committed bytes";
    ASSERT_EQ(w.Cancel(), Outcome::Box);
    w.AnswerBox(IDYES);
    if (w.WaitForBox(3000)) w.AnswerBox(IDOK);
    EXPECT_EQ(w.WaitForExit(), kExitCancelled);
  }
};

// Page texts and titles whose markup would take the page's time and memory
// with every range or tag.
TEST_F(Hostile, LongMarkupKeepsThePageAnswering) {
  struct Case {
    const char* name;
    unsigned index;  // message 0/index of the welcome page: 0 the title, 2 a page text
    std::u16string text;
  };
  const Case cases[] = {
      {"a text of 1 MB in 100,000 ranges", 2, Repeat(u"<b>x</b><red>y</red>", 50000)},
      {"100,000 nested tags", 2, Repeat(u"<b>", 100000) + u"x" + Repeat(u"</b>", 100000)},
      {"a title of 200,000 characters", 0, Repeat(u"Title", 40000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project_.setup.pages = {0, 4, 5, 6};
    BuildChanged(InLanguageBlocks([&](F::LanguageBlockModel& m) {
      F::MessageGroupModel& welcome = *m.messageGroups[0];
      if (welcome.size() <= c.index) welcome.resize(c.index + 1);
      welcome[c.index] = c.text;
    }));
    ExpectAnsweringPage(0);
  }
}

// The most sibling components the format holds, beside the root.
TEST_F(Hostile, WideComponentTreeKeepsThePageAnswering) {
  project_.setup.pages = {0, 14, 4, 5, 6};
  for (int i = 0; i < 65534; ++i) {
    qf::builder::ComponentSpec c;
    c.id = "c" + std::to_string(i);
    c.name = "Component " + std::to_string(i);
    c.chosen = i % 2 == 0;
    project_.components.push_back(c);
  }
  project_.files.front().component = "c0";
  BuildChanged([](std::vector<F::ChunkModel>&) {});
  ExpectAnsweringPage(14);
}

// ---- Damaged wizard data ----------------------------------------------------

constexpr char kDamagedText[] = "The package is damaged (test)";
constexpr wchar_t kDamagedTextWide[] = L"The package is damaged (test)";
// What the runtime shows when the message groups cannot give 7/31.
constexpr wchar_t kBuiltInText[] = L"The setup package is damaged.";

void Damage(F::ChunkModel& chunk, const std::function<void(ByteVector&)>& change) {
  change(chunk.body);
}

class DamagedData : public Hostile {};

TEST_F(DamagedData, IsRefusedWithTheDamagedPackageNotice) {
  using Change = ChunkChange;
  auto in = [](F::ChunkId id, const std::function<void(ByteVector&)>& change) -> Change {
    return [id, change](std::vector<F::ChunkModel>& chunks) {
      for (F::ChunkModel& c : chunks)
        if (c.id == uint16_t(id)) Damage(c, change);
    };
  };
  auto add = [](F::ChunkId id, ByteVector body) -> Change {
    return [id, body](std::vector<F::ChunkModel>& chunks) {
      // Beside the SetupHeader, where the builder puts the chunks of the look.
      chunks.insert(chunks.begin() + 1, F::ChunkModel{uint16_t(id), 0, body});
    };
  };
  auto patch32 = [](size_t at, uint32_t value) {
    return [at, value](ByteVector& b) {
      for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(value >> (8 * k));
    };
  };
  // The group's count grows past what the block can hold.
  auto endlessGroup = [](unsigned group) {
    return [group](ByteVector& b) {
      size_t field = F::LanguageBlockOffset::MessageGroups + 4 * group;
      uint32_t at = 0;
      for (int k = 0; k < 4; ++k) at |= uint32_t(b[field + k]) << (8 * k);
      b[at] = 0xFF;
      b[at + 1] = 0xFF;
    };
  };
  struct Case {
    const char* name;
    Change change;
    const wchar_t* notice;  // the box's text; null: none (a silent setup)
    bool silent = false;
  };
  const Case cases[] = {
      {"a page layout outside the header",
       in(F::ChunkId::SetupHeader, patch32(F::SetupHeaderOffset::PageLayouts, 0x7FFFFFF0)), kDamagedTextWide},
      {"a page bitmap inside the bitmap table", add(F::ChunkId::PageBitmaps, {0, 0, 0, 0, 4, 0, 0, 0}),
       kDamagedTextWide},
      {"a title style shorter than its record", add(F::ChunkId::BackdropTitleStyle, ByteVector(10, 1)),
       kDamagedTextWide},
      {"a page sequence without its end",
       in(F::ChunkId::LanguageBlock,
          [](ByteVector& b) {
            for (size_t i = 0; i < F::kPageSequenceSize; ++i) b[F::LanguageBlockOffset::PageSequence + i] = 0;
          }),
       kDamagedTextWide},
      {"the general messages' group past the block",
       in(F::ChunkId::LanguageBlock, patch32(F::LanguageBlockOffset::MessageGroups + 4 * 7, 0x7FFFFFF0)),
       kBuiltInText},
      {"the general messages running past the block", in(F::ChunkId::LanguageBlock, endlessGroup(7)),
       kBuiltInText},
      {"another group running past the block", in(F::ChunkId::LanguageBlock, endlessGroup(0)),
       kDamagedTextWide},
      {"a page sequence without its end, silent",
       in(F::ChunkId::LanguageBlock,
          [](ByteVector& b) {
            for (size_t i = 0; i < F::kPageSequenceSize; ++i) b[F::LanguageBlockOffset::PageSequence + i] = 0;
          }),
       nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project_.languages.clear();
    project_.setup.silent = c.silent;
    Say(7, 31, kDamagedText);
    BuildChanged(c.change);
    std::vector<std::wstring> shown;
    SetupRun run = Run(L"", [&](const e2e::Box& box) {
      shown.push_back(box.text);
      return IDOK;
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, -1);
    if (c.notice) {
      EXPECT_EQ(shown.size(), 1u);
      if (!shown.empty()) EXPECT_EQ(Show(shown[0]), Show(c.notice));
    } else {
      EXPECT_TRUE(shown.empty());
    }
  }
}

}  // namespace
}  // namespace pagetest
