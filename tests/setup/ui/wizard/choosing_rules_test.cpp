// The rules of the choosing pages that need no system call: the size of a
// component's files on a volume's clusters, the megabyte figures and their
// formats, the tree pictures, and the product name a browsed folder gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/components_write.h"
#include "format/filetable_write.h"
#include "ui/wizard/choosing.h"

using qf::format::Bytes;
using qf::format::ComponentModel;
using qf::format::ComponentTreeModel;
using qf::format::FileRecordModel;

namespace {

qf::format::Utf16Text Text(const std::u16string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The root with A (ticked) over B (ticked) and C (not), and D (ticked) beside A.
ComponentTreeModel Tree() {
  ComponentTreeModel t;
  t.components = {
      ComponentModel{0, 1, 0, u"", u""},
      ComponentModel{qf::format::ComponentChosen, 2, 4, u"A", u""},
      ComponentModel{qf::format::ComponentChosen, 0, 3, u"B", u""},
      ComponentModel{0, 0, 0, u"C", u""},
      ComponentModel{qf::format::ComponentChosen, 0, 0, u"D", u""},
  };
  return t;
}

FileRecordModel File(uint16_t component, uint64_t size) {
  FileRecordModel r;
  r.relativeName = u"f" + std::u16string(1, char16_t(u'a' + component));
  r.size = size;
  r.storedSize = 1;
  r.componentIndex = component;
  return r;
}

// A checked component tree and a file table, held for the test.
struct Fixture {
  Bytes treeBody, tableBody;
  std::vector<uint32_t> index;
  qf::format::ComponentTreeRef tree;
  qf::format::FileTable table;

  Fixture(const ComponentTreeModel& t, const std::vector<FileRecordModel>& records) {
    treeBody = qf::format::EncodeComponentTree(t);
    index.resize(t.components.size());
    EXPECT_TRUE(qf::format::ValidateComponentTree(treeBody.data(), treeBody.size(), index.data(), index.size()).ok());
    tree.body = treeBody.data();
    tree.index = index.data();
    tree.count = uint16_t(index.size());
    qf::format::FileTableModel m;
    m.records = records;
    tableBody = qf::format::EncodeFileTable(m);
    table = qf::format::FileTable{tableBody.data(), tableBody.size()};
  }
  uint64_t Bytes(uint16_t component, bool tickedOnly, uint64_t cluster) {
    bool member[8];
    return ComponentBytes(table, tree, component, tickedOnly, cluster, member);
  }
};

}  // namespace

TEST(ChoosingRules, ComponentFilesCountInWholeClusters) {
  // B has three files of 1 byte, C one of 5000 bytes, A one of 0 bytes, D one
  // of 1 byte; a file of no component (0) never counts for a component.
  Fixture f(Tree(), {File(2, 1), File(2, 1), File(2, 1), File(3, 5000), File(1, 0), File(4, 1), File(0, 7)});
  const uint64_t kb4 = 4096;
  EXPECT_EQ(f.Bytes(2, true, kb4), 3 * kb4) << "3 files of 1 byte on 4 KB clusters";
  EXPECT_EQ(f.Bytes(2, true, 1024), 3 * 1024u);
  EXPECT_EQ(f.Bytes(1, true, kb4), 3 * kb4) << "A's ticked part: B, not C";
  EXPECT_EQ(f.Bytes(1, false, kb4), 3 * kb4 + 2 * kb4) << "A whole: C's 5000 bytes take two clusters";
  EXPECT_EQ(f.Bytes(3, true, kb4), 0u) << "an unticked component has no ticked size";
  EXPECT_EQ(f.Bytes(3, false, kb4), 2 * kb4);
  EXPECT_EQ(f.Bytes(9, false, kb4), 0u) << "no such component";

  // Unticking A leaves it and everything below out of its ticked size.
  ComponentTreeModel unticked = Tree();
  unticked.components[1].flags = 0;
  Fixture g(unticked, {File(2, 1), File(3, 1)});
  EXPECT_EQ(g.Bytes(1, true, kb4), 0u);
  EXPECT_EQ(g.Bytes(1, false, kb4), 2 * kb4);
}

TEST(ChoosingRules, FiguresRoundUpAndSaturate) {
  struct {
    uint64_t bytes;
    uint32_t mb;
  } cases[] = {{0, 0}, {1, 1}, {0x100000, 1}, {0x100001, 2}, {~uint64_t(0), 0xFFFFFFFFu}};
  for (auto c : cases) EXPECT_EQ(MegabytesUp(c.bytes), c.mb) << c.bytes;
  EXPECT_EQ(RoundUpToClusters(1, 4096), 4096u);
  EXPECT_EQ(RoundUpToClusters(4096, 4096), 4096u);
  EXPECT_EQ(RoundUpToClusters(0, 4096), 0u);
  EXPECT_EQ(RoundUpToClusters(~uint64_t(0) - 1, 4096), ~uint64_t(0)) << "never wraps to a small size";

  char16_t out[64];
  const uint32_t two[] = {3, 120};
  struct {
    const char16_t* pattern;
    size_t count;
    std::u16string expected;
  } formats[] = {
      {u"%d MB of %d MB selected", 2, u"3 MB of 120 MB selected"},
      {u"%d MB", 1, u"3 MB"},
      {u"%u%% and %d", 1, u"3% and %d"},  // a conversion without a value stays
      {u"", 2, u""},
  };
  for (auto& c : formats) {
    FormatFigures(out, 64, c.pattern, two, c.count);
    EXPECT_EQ(std::u16string(out), c.expected);
  }
  EXPECT_EQ(FormatFigures(out, 5, u"%d MB of %d MB", two, 2), 4u) << "cut to the buffer";
  EXPECT_EQ(std::u16string(out), u"3 MB");
}

TEST(ChoosingRules, TreePicturesFollowTickAndGrey) {
  EXPECT_EQ(ComponentPicture(false, true), 0);
  EXPECT_EQ(ComponentPicture(true, true), 1);
  EXPECT_EQ(ComponentPicture(false, false), 3);
  EXPECT_EQ(ComponentPicture(true, false), 4);
  // Disabling greys 0..2 and leaves 3..5; enabling does the reverse.
  const int disabled[] = {3, 4, 5, 3, 4, 5};
  const int enabled[] = {0, 1, 2, 0, 1, 2};
  for (int p = 0; p < 6; ++p) {
    EXPECT_EQ(PictureWithLook(p, false), disabled[p]) << p;
    EXPECT_EQ(PictureWithLook(p, true), enabled[p]) << p;
  }
}

TEST(ChoosingRules, BrowsedFolderGetsTheProductNameOnce) {
  struct {
    std::u16string folder, product, expected;
  } cases[] = {
      {u"C:\\Apps\\", u"Fernpad", u"C:\\Apps\\Fernpad"},
      {u"C:\\Apps", u"Fernpad", u"C:\\Apps\\Fernpad"},
      {u"C:\\", u"Fernpad", u"C:\\Fernpad"},
      {u"D:\\Tools\\FERNPAD\\", u"Fernpad", u"D:\\Tools\\FERNPAD"},  // already there, in any case
      {u"D:\\\u00c9diteur", u"\u00e9diteur", u"D:\\\u00c9diteur"},
      {u"C:\\Apps\\", u"", u"C:\\Apps"},  // no product name: the backslash goes only
  };
  for (auto& c : cases) {
    char16_t folder[260] = {};
    c.folder.copy(folder, c.folder.size());
    FolderAfterBrowse(folder, 260, Text(c.product));
    EXPECT_EQ(std::u16string(folder), c.expected) << std::string(c.folder.begin(), c.folder.end());
  }
  // A name that would not fit is not appended.
  std::u16string longFolder = u"C:\\" + std::u16string(250, u'x');
  char16_t folder[260] = {};
  longFolder.copy(folder, longFolder.size());
  FolderAfterBrowse(folder, 260, Text(u"Fernpad"));
  EXPECT_EQ(std::u16string(folder), longFolder);
}
