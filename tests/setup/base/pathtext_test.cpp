// The path text helpers, in both trees (the host tree runs them under the
// sanitizers, which catch a helper that writes past its buffer).
#include "base/pathtext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A path buffer of exactly capacity characters, so that the sanitizers see
// every write beyond it.
struct PathBuffer {
  explicit PathBuffer(const std::u16string& text, size_t capacity = kPathCapacity) : data(capacity, u'#') {
    text.copy(data.data(), text.size());
    data[text.size()] = 0;
  }
  char16_t* get() { return data.data(); }
  std::u16string str() const { return std::u16string(data.data()); }
  std::vector<char16_t> data;
};

std::string Show(const std::u16string& text) {
  return std::string(text.begin(), text.end());
}

TEST(PathText, Backslashes) {
  struct Case {
    std::u16string in;
    std::u16string added;    // after AddBackslash
    std::u16string removed;  // after RemoveBackslash
  };
  const Case cases[] = {
      {u"", u"", u""},
      {u"C:", u"C:\\", u"C:"},
      {u"C:\\", u"C:\\", u"C:\\"},  // a drive root keeps its backslash
      {u"C:\\a\\", u"C:\\a\\", u"C:\\a"},
      {u"C:\\a", u"C:\\a\\", u"C:\\a"},
      {u"\\\\", u"\\\\", u"\\\\"},
      {u"ab\\", u"ab\\", u"ab\\"},  // three characters: kept
      {u"abc\\", u"abc\\", u"abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.in));
    PathBuffer a(c.in);
    EXPECT_EQ(c.in.size(), AddBackslash(a.get()));
    EXPECT_EQ(Show(c.added), Show(a.str()));
    PathBuffer r(c.in);
    EXPECT_EQ(c.in.size(), RemoveBackslash(r.get()));
    EXPECT_EQ(Show(c.removed), Show(r.str()));
  }
  // A full buffer is left alone rather than overrun.
  PathBuffer full(u"C:\\abc", 7);
  AddBackslash(full.get(), 7);
  EXPECT_EQ("C:\\abc", Show(full.str()));
  PathBuffer room(u"C:\\abc", 8);
  AddBackslash(room.get(), 8);
  EXPECT_EQ("C:\\abc\\", Show(room.str()));
}

TEST(PathText, ReplaceExtension) {
  struct Case {
    std::u16string in;
    std::u16string extension;
    std::u16string out;
  };
  const Case cases[] = {
      {u"C:\\lib.d\\readme", u".txt", u"C:\\lib.d\\readme.txt"},  // the dot of a folder does not count
      {u"C:\\a\\file.old", u".txt", u"C:\\a\\file.txt"},
      {u"a.b.c", u".txt", u"a.b.txt"},
      {u"file", u".txt", u"file.txt"},
      {u"C:\\a\\file.old", u"", u"C:\\a\\file"},
      {u"", u".bak", u".bak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.in));
    PathBuffer p(c.in);
    EXPECT_TRUE(ReplaceExtension(p.get(), c.extension.c_str()));
    EXPECT_EQ(Show(c.out), Show(p.str()));
  }
  PathBuffer tight(u"C:\\file.a", 12);
  EXPECT_TRUE(ReplaceExtension(tight.get(), u".bc", 12));
  EXPECT_EQ("C:\\file.bc", Show(tight.str()));
  EXPECT_FALSE(ReplaceExtension(tight.get(), u".long", 12));
  EXPECT_EQ("C:\\file.bc", Show(tight.str())) << "unchanged when the result does not fit";
}

// Records the folders that the walk checks; the ones in failing answer false.
struct Walk {
  std::vector<std::string> checked;
  std::vector<std::string> failing;
  static bool Check(const char16_t* folder, void* context) {
    auto* walk = static_cast<Walk*>(context);
    std::string name = Show(folder);
    walk->checked.push_back(name);
    for (const std::string& f : walk->failing)
      if (f == name) return false;
    return true;
  }
};

TEST(PathText, FolderLevels) {
  struct Case {
    std::u16string path;
    std::vector<std::string> levels;
  };
  const Case cases[] = {
      {u"C:\\a\\b\\file.txt", {"C:\\a", "C:\\a\\b"}},  // the file name is not a folder
      {u"C:\\a\\b\\", {"C:\\a", "C:\\a\\b"}},
      {u"C:\\a", {"C:\\"}},
      {u"C:\\", {"C:\\"}},
      {u"C:\\a\\\\b\\f", {"C:\\a", "C:\\a\\\\b"}},  // an empty level is passed over
      {u"\\\\server\\share\\d\\f", {"\\\\server", "\\\\server\\share", "\\\\server\\share\\d"}},
      {u"\\a\\b\\f", {"\\a", "\\a\\b"}},
      {u"rel\\sub\\f", {"rel", "rel\\sub"}},
      {u"folder", {"folder"}},
      {u"folder\\", {"folder"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.path));
    PathBuffer p(c.path);
    Walk walk;
    EXPECT_EQ(0, WalkFolderLevels(p.get(), &Walk::Check, &walk));
    EXPECT_EQ(c.levels, walk.checked);
  }
  // A failed level makes the answer 1, and the walk goes on.
  PathBuffer p(u"\\\\server\\share\\d\\f");
  Walk walk;
  walk.failing = {"\\\\server"};
  EXPECT_EQ(1, WalkFolderLevels(p.get(), &Walk::Check, &walk));
  EXPECT_EQ(3u, walk.checked.size());
}

TEST(PathText, RootLength) {
  EXPECT_EQ(2u, PathRootLength(u"\\\\server\\share"));
  EXPECT_EQ(3u, PathRootLength(u"C:\\x"));
  EXPECT_EQ(0u, PathRootLength(u"C:x"));
  EXPECT_EQ(0u, PathRootLength(u"\\x"));
  EXPECT_EQ(0u, PathRootLength(u""));
  EXPECT_EQ(0u, PathRootLength(nullptr));
}

// Names that are not fully qualified are taken below a folder, never below
// whatever folder is current.
TEST(PathText, AnchorBelowFolder) {
  struct Case {
    std::u16string path;
    std::u16string folder;
    size_t capacity;
    bool ok;
    std::u16string out;
  } cases[] = {
      {u"C:\\x\\a.ini", u"D:\\app\\", kPathCapacity, true, u"C:\\x\\a.ini"},
      {u"c:/x/a.ini", u"D:\\app", kPathCapacity, true, u"c:/x/a.ini"},
      {u"\\\\server\\share\\a", u"D:\\app", kPathCapacity, true, u"\\\\server\\share\\a"},
      {u"conf\\a.ini", u"D:\\app\\", kPathCapacity, true, u"D:\\app\\conf\\a.ini"},
      {u"conf\\a.ini", u"D:\\app", kPathCapacity, true, u"D:\\app\\conf\\a.ini"},
      {u"a.ini", u"D:\\", kPathCapacity, true, u"D:\\a.ini"},
      {u"\\root.ini", u"D:\\app", kPathCapacity, true, u"D:\\app\\root.ini"},
      {u"/x/y", u"D:\\app", kPathCapacity, true, u"D:\\app\\x/y"},
      {u"C:rel.ini", u"D:\\app", kPathCapacity, true, u"D:\\app\\C:rel.ini"},
      {u"..\\up.ini", u"D:\\app", kPathCapacity, true, u"D:\\app\\..\\up.ini"},
      // Exactly full, one too many, no folder, a folder that is relative itself.
      {u"abc", u"D:\\ap", 10, true, u"D:\\ap\\abc"},
      {u"abcd", u"D:\\ap", 10, false, u"abcd"},
      {u"a.ini", u"", kPathCapacity, false, u"a.ini"},
      {u"a.ini", u"app", kPathCapacity, false, u"a.ini"},
  };
  for (const Case& c : cases) {
    PathBuffer b(c.path, c.capacity);
    EXPECT_EQ(AnchorBelowFolder(b.get(), c.folder.c_str(), c.capacity), c.ok) << Show(c.path);
    EXPECT_EQ(b.str(), c.out) << Show(c.path);
  }
}

TEST(PathText, NumberedNames) {
  struct Case {
    std::u16string pattern;
    unsigned number;
    std::u16string out;
  };
  const Case cases[] = {
      {u"tmp%d.tmp", 1, u"tmp1.tmp"},
      {u"tmp%d.tmp", 998, u"tmp998.tmp"},
      {u"_inst%d.exe", 4294967295u, u"_inst4294967295.exe"},
      {u"%%d%d", 5, u"%d5"},
      {u"%d-%d", 7, u"7-%d"},  // only the first %d takes the number
      {u"fixed.tmp", 3, u"fixed.tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.pattern));
    PathBuffer out(u"");
    EXPECT_TRUE(FormatNumberedName(out.get(), kPathCapacity, c.pattern.c_str(), c.number));
    EXPECT_EQ(Show(c.out), Show(out.str()));
  }
  PathBuffer small(u"", 8);
  EXPECT_FALSE(FormatNumberedName(small.get(), 8, u"tmp%d.tmp", 12));
  EXPECT_EQ("", Show(small.str()));
  EXPECT_TRUE(FormatNumberedName(small.get(), 8, u"tmp%d.t", 1));
  EXPECT_EQ("tmp1.t", Show(small.str()));
}

TEST(PathText, ErrorClasses) {
  for (uint32_t e : {2u, 3u, 18u, 53u, 67u, 161u, 206u})
    EXPECT_EQ(ErrorClassNotFound, ClassifySystemError(e)) << e;
  for (uint32_t e : {5u, 16u, 33u, 65u, 82u, 83u, 108u, 132u, 158u, 167u})
    EXPECT_EQ(ErrorClassAccess, ClassifySystemError(e)) << e;
  for (uint32_t e : {0u, 1u, 32u, 112u, 183u, 0xFFFFFFFFu})
    EXPECT_EQ(ErrorClassOther, ClassifySystemError(e)) << e;
}

}  // namespace

// What makes a text unfit to be an install folder, each rule with the cases
// at its edges; a name of 200 characters must fit below the folder.
TEST(PathText, FolderRules) {
  const std::u16string deep = u"C:\\" + std::u16string(50, u'a');  // 53 characters
  struct Case {
    std::u16string path;
    int rule;
  } cases[] = {
      {u"C:\\Program Files\\Fernpad", FolderFit},
      {u"C:\\Program Files\\Fernpad\\", FolderFit},
      {u"C:\\", FolderFit},
      {u"\\\\server\\share\\apps", FolderFit},
      {u"C:/Apps/Fernpad", FolderFit},
      {u"C:\\cons\\x", FolderFit},
      {u"C:\\con.d\\x", FolderReservedName},
      {u"C:\\COM10", FolderFit},
      {u"C:\\Console", FolderFit},
      {u"relative\\path", FolderNotFull},
      {u"C:rel", FolderNotFull},
      {u"\\Apps", FolderNotFull},
      {u"", FolderNotFull},
      {u"C:\\bad|name", FolderReservedCharacter},
      {u"C:\\a<b", FolderReservedCharacter},
      {u"C:\\a>b", FolderReservedCharacter},
      {u"C:\\a\"b", FolderReservedCharacter},
      {u"C:\\a?b", FolderReservedCharacter},
      {u"C:\\a*b", FolderReservedCharacter},
      {u"C:\\a:b", FolderReservedCharacter},
      {u"C:\\a\tb", FolderReservedCharacter},
      {u"C:\\ends with a dot.\\x", FolderReservedCharacter},
      {u"C:\\ends with a blank \\x", FolderReservedCharacter},
      {u"C:\\con", FolderReservedName},
      {u"C:\\con\\x", FolderReservedName},
      {u"C:\\Apps\\CON.txt", FolderReservedName},
      {u"C:\\COM1", FolderReservedName},
      {u"C:\\x\\lpt9\\y", FolderReservedName},
      {u"\\\\server\\nul\\x", FolderReservedName},
      {deep, FolderFit},
      {deep + u"b", FolderTooLong},
      {u"C:\\" + std::u16string(328, u'x'), FolderTooLong},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckFolderText(c.path.c_str(), c.path == deep || c.path == deep + u"b" ? 205 : 200), c.rule)
        << std::string(c.path.begin(), c.path.end());
}
