// The narrow wrappers, run for real under Wine: the test switches the table to
// its narrow variant and compares what the wrappers answer with what the
// system's own wide functions answer for the same files, keys and windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "setup/base/wine_fixtures.h"
#include "base/sysapi.h"
#include "support/runtime_state.h"

using qftest::FreshFolder;
using qftest::FreshRegistryKey;

namespace {

// Every test in this fixture runs with `sysApi` switched to its narrow variant. Calls through
// `sysApi.` exercise the wrappers, while calls written with `::` or with an A suffix go straight
// to the system and serve as the independent answer. A new test should keep the two apart, since
// checking a wrapper only with itself would let matching errors in both directions cancel out.
class NarrowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRuntimeForTests();
    // The selection comes after the reset so that the narrow table is the last thing set before
    // the test body runs.
    SelectNarrowSysApiForTests();
  }
  void TearDown() override { ResetRuntimeForTests(); }
  // As a member, the guard is built before SetUp and destroyed after TearDown, so its lifetime
  // encloses both the switch to the narrow table and the final reset.
  qftest::SysApiGuard guard_;
};

// Answers true when the code page maps these texts the way the expectations
// below assume (Wine's default English code page).
bool WesternCodePage() {
  // Code page 1252 has é at 0xE9 and the euro sign at 0x80, which are the bytes expected below;
  // another code page would place them elsewhere or lack them.
  return GetACP() == 1252;
}

TEST_F(NarrowTest, StringValueIsMeasuredAndReadInUtf16) {
  FreshRegistryKey reg(L"narrow-query");
  const std::wstring ten = L"0123456789";
  // The registry counts bytes and includes the terminator: ten characters plus one, times two,
  // gives 22.
  ASSERT_EQ(ERROR_SUCCESS,
            sysApi.RegSetValueExW(reg.key(), L"Ten", 0, REG_SZ, reinterpret_cast<const BYTE*>(ten.c_str()),
                                  DWORD((ten.size() + 1) * 2)));
  // The value reached the system as an 11-byte narrow text.
  char narrow[32] = {};
  DWORD narrowSize = sizeof(narrow);
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(reg.key(), "Ten", nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(narrow), &narrowSize));
  EXPECT_STREQ("0123456789", narrow);
  EXPECT_EQ(11u, narrowSize);

  struct Case {
    DWORD capacity;
    LONG result;
    DWORD size;
    const wchar_t* text;  // null: the buffer is left untouched
  };
  // Capacities are in bytes of UTF-16. 22 is the exact fit and 21 is one byte short. 16 would hold
  // the 11 narrow bytes but not the 22 wide ones, so it shows that the wrapper judges the room by
  // the converted size. On both failures the size needed still comes back.
  const Case cases[] = {
      {16, ERROR_MORE_DATA, 22, nullptr},
      {21, ERROR_MORE_DATA, 22, nullptr},
      {22, ERROR_SUCCESS, 22, L"0123456789"},
      {64, ERROR_SUCCESS, 22, L"0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    wchar_t buffer[32];
    // The filler makes an untouched buffer recognisable, and it also means that the terminator of
    // a successful read must have been written by the call.
    for (wchar_t& ch : buffer) ch = L'#';
    // The size is both input and output, so each case needs a fresh copy of its capacity.
    DWORD size = c.capacity;
    DWORD type = 0;
    EXPECT_EQ(c.result, sysApi.RegQueryValueExW(reg.key(), L"Ten", nullptr, &type,
                                                reinterpret_cast<BYTE*>(buffer), &size));
    EXPECT_EQ(c.size, size);
    if (c.text) {
      EXPECT_STREQ(c.text, buffer);
      EXPECT_EQ(DWORD(REG_SZ), type);
    } else {
      EXPECT_EQ(L'#', buffer[0]);
    }
  }
}

TEST_F(NarrowTest, OtherValuesPassThroughUnchanged) {
  FreshRegistryKey reg(L"narrow-other");
  DWORD number = 0x12345678;
  ASSERT_EQ(ERROR_SUCCESS, sysApi.RegSetValueExW(reg.key(), L"Number", 0, REG_DWORD,
                                                 reinterpret_cast<const BYTE*>(&number), sizeof(number)));
  // The variable reference must come back as it was written, because a registry read does not
  // expand REG_EXPAND_SZ texts.
  const std::wstring expand = L"%TEMP%\\x";
  ASSERT_EQ(ERROR_SUCCESS, sysApi.RegSetValueExW(reg.key(), L"Expand", 0, REG_EXPAND_SZ,
                                                 reinterpret_cast<const BYTE*>(expand.c_str()),
                                                 DWORD((expand.size() + 1) * 2)));

  DWORD read = 0, size = sizeof(read), type = 0;
  EXPECT_EQ(ERROR_SUCCESS, sysApi.RegQueryValueExW(reg.key(), L"Number", nullptr, &type,
                                                   reinterpret_cast<BYTE*>(&read), &size));
  EXPECT_EQ(number, read);
  EXPECT_EQ(DWORD(REG_DWORD), type);

  wchar_t text[32] = {};
  size = sizeof(text);
  EXPECT_EQ(ERROR_SUCCESS, sysApi.RegQueryValueExW(reg.key(), L"Expand", nullptr, &type,
                                                   reinterpret_cast<BYTE*>(text), &size));
  EXPECT_EQ(expand, text);
  EXPECT_EQ(DWORD(REG_EXPAND_SZ), type);
  EXPECT_EQ(DWORD((expand.size() + 1) * 2), size);

  // Without a buffer the narrow call answers with its own (narrow) size.
  size = 0;
  EXPECT_EQ(ERROR_SUCCESS, sysApi.RegQueryValueExW(reg.key(), L"Expand", nullptr, &type, nullptr, &size));
  // The text has 8 characters, so this answer is 9, half of the 18 that the read with a buffer
  // gave above. It cannot be used directly as the byte size of a UTF-16 buffer.
  EXPECT_EQ(DWORD(expand.size() + 1), size);

  size = sizeof(text);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, sysApi.RegQueryValueExW(reg.key(), L"Missing", nullptr, &type,
                                                          reinterpret_cast<BYTE*>(text), &size));
}

TEST_F(NarrowTest, KeysAreCreatedEnumeratedAndDeleted) {
  FreshRegistryKey reg(L"narrow-keys");
  const std::wstring base = reg.subKey() + L"\\Tree";
  for (const wchar_t* name : {L"Alpha", L"Beta"}) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Creating a key also creates the missing keys above it, so the first round makes Tree as well
    // as Alpha. The disposition speaks of the last key in the path only.
    ASSERT_EQ(ERROR_SUCCESS, sysApi.RegCreateKeyExW(HKEY_CURRENT_USER, (base + L"\\" + name).c_str(), 0,
                                                    nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition));
    EXPECT_EQ(DWORD(REG_CREATED_NEW_KEY), disposition);
    RegCloseKey(key);
  }
  HKEY tree = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, sysApi.RegOpenKeyExW(HKEY_CURRENT_USER, base.c_str(), 0, KEY_READ, &tree));
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[64];
    // On input this is the capacity in characters, on output the length without the terminator. It
    // has to be set again for each key, or the next call would see the length of the previous name
    // as its room.
    DWORD length = 64;
    LONG r = sysApi.RegEnumKeyExW(tree, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    // Any failure ends the loop, and the check inside makes sure that it was the normal end of the
    // list and not an error halfway.
    if (r != ERROR_SUCCESS) {
      EXPECT_EQ(ERROR_NO_MORE_ITEMS, r);
      break;
    }
    EXPECT_EQ(wcslen(name), length);
    names.push_back(name);
  }
  RegCloseKey(tree);
  // The names are compared unsorted, so the test also depends on the system listing these keys in
  // this order.
  EXPECT_EQ((std::vector<std::wstring>{L"Alpha", L"Beta"}), names);

  EXPECT_EQ(ERROR_SUCCESS, sysApi.RegDeleteKeyW(HKEY_CURRENT_USER, (base + L"\\Alpha").c_str()));
  HKEY gone = nullptr;
  // The system's own call confirms the deletion, so a wrapper that reported success without
  // deleting would be caught. On the expected failure there is no handle to close.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            ::RegOpenKeyExW(HKEY_CURRENT_USER, (base + L"\\Alpha").c_str(), 0, KEY_READ, &gone));

  DWORD one = 1;
  ::RegSetValueExW(reg.key(), L"Gone", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  EXPECT_EQ(ERROR_SUCCESS, sysApi.RegDeleteValueW(reg.key(), L"Gone"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, ::RegQueryValueExW(reg.key(), L"Gone", nullptr, nullptr, nullptr, nullptr));
}

// Only exact equivalents reach the narrow calls: a character that the code
// page has only as a best-fit look-alike (the full-width dot as ".", the
// full-width A as "A") or not at all (replaced by "?") makes the conversion
// fail, and the call with it, so no other file, key or value is named.
TEST_F(NarrowTest, TextWithoutExactEquivalentsIsNotConverted) {
  if (!WesternCodePage()) GTEST_SKIP() << "expectations assume code page 1252, this is " << GetACP();
  struct Case {
    const wchar_t* text;
    const char* narrow;  // null: no conversion
  } cases[] = {
      {L"plain.txt", "plain.txt"},
      {L"caf\u00E9 \u20AC", "caf\xE9 \x80"},  // in the code page
      {L"a\uFF0Etxt", nullptr},               // full-width dot
      {L"\uFF21pp", nullptr},                 // full-width A
      {L"\u0416", nullptr},                   // not in the code page at all
      {L"x\u4E2D", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    char* copy = ToNarrowCopy(c.text);
    // The filler matters for the failing cases: the empty text expected there shows that a refused
    // conversion clears the buffer and does not leave the old content behind.
    char into[32] = "#";
    ToNarrowInto(into, c.text, sizeof into);
    if (c.narrow) {
      ASSERT_NE(nullptr, copy);
      EXPECT_STREQ(c.narrow, copy);
      EXPECT_STREQ(c.narrow, into);
    } else {
      EXPECT_EQ(nullptr, copy);
      // Both conversions have run by now, so the error code has to survive the second one too.
      // Keep other system calls out from between, as they could replace the code.
      EXPECT_EQ(DWORD(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
      EXPECT_STREQ("", into);
    }
    // Four of the six cases arrive here with a null copy, so the release has to accept null.
    ReleaseNarrowCopy(copy);
  }

  // Through the table: the full-width dot does not create "a.txt", and a key
  // or value whose name has no equivalent is not made under another name.
  FreshFolder folder(L"narrow-exact");
  std::wstring lookalike = folder / L"a\uFF0Etxt";
  // The folder is new and CREATE_NEW fails only on an existing name, so a best-fit conversion to
  // "a.txt" would succeed here and leave a file for the next check to find.
  HANDLE h = sysApi.CreateFileW(lookalike.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  EXPECT_EQ(INVALID_HANDLE_VALUE, h);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((folder / L"a.txt").c_str()));
  EXPECT_FALSE(sysApi.MoveFileW((folder / L"missing").c_str(), lookalike.c_str()));

  FreshRegistryKey reg(L"narrow-exact");
  const std::wstring data = L"ok";
  // The 6 bytes are the two characters of the data and the terminator, two bytes each. The data
  // converts without trouble, so only the value's name can be the reason for the refusal.
  EXPECT_NE(ERROR_SUCCESS, sysApi.RegSetValueExW(reg.key(), L"v\u0416", 0, REG_SZ,
                                                 reinterpret_cast<const BYTE*>(data.c_str()), 6));
  // These are the two names a lossy conversion could have produced: "v?" when the unknown
  // character is replaced, "v" when it is dropped.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, ::RegQueryValueExW(reg.key(), L"v?", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, ::RegQueryValueExW(reg.key(), L"v", nullptr, nullptr, nullptr, nullptr));
}

// The conversion helpers are called directly and not through the table, so the fixture is not
// needed. The capacity includes the terminator: 4 leaves room for "abc".
TEST(NarrowConversion, CutsToTheBuffer) {
  char narrow[4];
  ToNarrowInto(narrow, L"abcdef", sizeof(narrow));
  EXPECT_STREQ("abc", narrow);
  wchar_t wide[4];
  // The capacity counts wide characters, not bytes, so `sizeof(wide)` would be wrong here.
  ToWideInto(wide, "abcdef", 4);
  EXPECT_STREQ(L"abc", wide);
  // Null and empty text stay distinct: null gives null, while an empty text gives a real copy that
  // must be released. Wrappers with optional text arguments depend on the difference.
  EXPECT_EQ(nullptr, ToNarrowCopy(nullptr));
  char* copy = ToNarrowCopy(L"");
  ASSERT_NE(nullptr, copy);
  EXPECT_STREQ("", copy);
  ReleaseNarrowCopy(copy);
  // The release also sets the caller's variable to null, so the pointer cannot be used again by
  // accident.
  EXPECT_EQ(nullptr, copy);
}

// Both calls of one find, the narrow wrapper's and the system's own wide one.
void ExpectSameFindRecord(const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
  EXPECT_EQ(a.dwFileAttributes, b.dwFileAttributes);
  EXPECT_EQ(0, memcmp(&a.ftCreationTime, &b.ftCreationTime, sizeof(FILETIME)));
  EXPECT_EQ(0, memcmp(&a.ftLastWriteTime, &b.ftLastWriteTime, sizeof(FILETIME)));
  EXPECT_EQ(a.nFileSizeLow, b.nFileSizeLow);
  EXPECT_EQ(a.nFileSizeHigh, b.nFileSizeHigh);
  EXPECT_STREQ(a.cFileName, b.cFileName);
  EXPECT_STREQ(a.cAlternateFileName, b.cAlternateFileName);
}

TEST_F(NarrowTest, FindRecordCarriesBothNames) {
  FreshFolder folder(L"narrow-find");
  ASSERT_TRUE(qftest::WriteTestFile(folder / L"a long file name.text", "twelve bytes"));
  ASSERT_TRUE(qftest::WriteTestFile(folder / L"short.txt", "x"));

  WIN32_FIND_DATAW narrow, wide;
  // The pattern matches only one of the two files, so both finds must answer with the same record.
  std::wstring pattern = folder / L"a long*";
  HANDLE find = sysApi.FindFirstFileW(pattern.c_str(), &narrow);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  FindClose(find);
  find = ::FindFirstFileW(pattern.c_str(), &wide);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  FindClose(find);
  EXPECT_STREQ(L"a long file name.text", narrow.cFileName);
  EXPECT_NE(L'\0', narrow.cAlternateFileName[0]) << "a long name has a short one";
  EXPECT_EQ(12u, narrow.nFileSizeLow);
  ExpectSameFindRecord(wide, narrow);

  // FindNextFileW walks the same records as the wide call.
  std::vector<std::wstring> names;
  find = sysApi.FindFirstFileW((folder / L"*").c_str(), &narrow);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  // The first record came with FindFirstFileW, so it has to be stored before the next one
  // overwrites it.
  do names.push_back(narrow.cFileName);
  while (sysApi.FindNextFileW(find, &narrow));
  // The reason for the end of the loop is read before FindClose, which could change the last
  // error.
  EXPECT_EQ(DWORD(ERROR_NO_MORE_FILES), GetLastError());
  FindClose(find);
  // The order of a folder listing depends on the file system, so the names are sorted before the
  // comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::wstring>{L".", L"..", L"a long file name.text", L"short.txt"}), names);
}

TEST_F(NarrowTest, FullPathNameGivesTheFilePartInTheCallersBuffer) {
  FreshFolder folder(L"narrow-fullpath");
  // Relative names are resolved against the current folder of the process, which both calls share.
  ASSERT_TRUE(::SetCurrentDirectoryW(folder.path().c_str()));
  // The second name checks that "sub\\.." is folded away. The third ends in a backslash and
  // therefore has no file part, which leads to the null branch below.
  for (const wchar_t* name : {L"file.txt", L"sub\\..\\other name.dat", L"sub\\"}) {
    SCOPED_TRACE(name);
    wchar_t narrow[MAX_PATH], wide[MAX_PATH];
    // The start value is neither null nor a usable address, so the null expected for a name
    // without a file part must have been written by the wrapper.
    wchar_t* narrowPart = reinterpret_cast<wchar_t*>(1);
    wchar_t* widePart = nullptr;
    DWORD n = sysApi.GetFullPathNameW(name, MAX_PATH, narrow, &narrowPart);
    DWORD w = ::GetFullPathNameW(name, MAX_PATH, wide, &widePart);
    EXPECT_EQ(w, n);
    EXPECT_STREQ(wide, narrow);
    if (widePart) {
      ASSERT_NE(nullptr, narrowPart);
      // The two pointers lie in different buffers, so only their offsets can be compared. The
      // offset also shows that the wrapper's pointer refers to the caller's wide buffer and not to
      // a temporary narrow one.
      EXPECT_EQ(widePart - wide, narrowPart - narrow);
      EXPECT_STREQ(widePart, narrowPart);
    } else {
      EXPECT_EQ(nullptr, narrowPart);
    }
  }
}

TEST_F(NarrowTest, SystemPathsMatchTheWideCalls) {
  FreshFolder folder(L"narrow-paths");
  ASSERT_TRUE(qftest::WriteTestFile(folder / L"a long file name.text", ""));
  std::wstring longName = folder / L"a long file name.text";
  ASSERT_TRUE(sysApi.SetCurrentDirectoryW(folder.path().c_str()));

  struct Case {
    const char* what;
    // Plain function pointers give calls with different argument orders one shape. Only lambdas
    // without captures convert to them.
    DWORD (*narrow)(wchar_t*, DWORD);
    DWORD (*wide)(wchar_t*, DWORD);
  };
  // It is static so that the lambdas can use it without a capture. The value is assigned
  // separately because a static is initialised only once, and a repeated run in the same process
  // needs its own path.
  static std::wstring longPath;
  longPath = longName;
  const Case cases[] = {
      {"module", [](wchar_t* b, DWORD n) { return sysApi.GetModuleFileNameW(nullptr, b, n); },
       [](wchar_t* b, DWORD n) { return ::GetModuleFileNameW(nullptr, b, n); }},
      {"windows", [](wchar_t* b, DWORD n) { return DWORD(sysApi.GetWindowsDirectoryW(b, n)); },
       [](wchar_t* b, DWORD n) { return DWORD(::GetWindowsDirectoryW(b, n)); }},
      {"system", [](wchar_t* b, DWORD n) { return DWORD(sysApi.GetSystemDirectoryW(b, n)); },
       [](wchar_t* b, DWORD n) { return DWORD(::GetSystemDirectoryW(b, n)); }},
      {"temp", [](wchar_t* b, DWORD n) { return sysApi.GetTempPathW(n, b); },
       [](wchar_t* b, DWORD n) { return ::GetTempPathW(n, b); }},
      {"current", [](wchar_t* b, DWORD n) { return sysApi.GetCurrentDirectoryW(n, b); },
       [](wchar_t* b, DWORD n) { return ::GetCurrentDirectoryW(n, b); }},
      {"short", [](wchar_t* b, DWORD n) { return sysApi.GetShortPathNameW(longPath.c_str(), b, n); },
       [](wchar_t* b, DWORD n) { return ::GetShortPathNameW(longPath.c_str(), b, n); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wchar_t narrow[MAX_PATH] = L"#", wide[MAX_PATH] = L"#";
    DWORD n = c.narrow(narrow, MAX_PATH);
    DWORD w = c.wide(wide, MAX_PATH);
    // If both calls failed, they would agree on 0 and on the untouched "#", so the length has to
    // be checked on its own.
    EXPECT_GT(n, 0u);
    EXPECT_EQ(w, n);
    EXPECT_STREQ(wide, narrow);
  }
  EXPECT_EQ(::GetDriveTypeW(L"C:\\"), sysApi.GetDriveTypeW(L"C:\\"));
}

TEST_F(NarrowTest, FilesAreMadeMovedCopiedAndRemoved) {
  FreshFolder folder(L"narrow-files");
  std::wstring a = folder / L"a.txt", b = folder / L"b.txt", c = folder / L"c.txt", sub = folder / L"sub";
  HANDLE f =
      sysApi.CreateFileW(a.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  DWORD done = 0;
  WriteFile(f, "abc", 3, &done, nullptr);
  CloseHandle(f);
  EXPECT_TRUE(sysApi.MoveFileW(a.c_str(), b.c_str()));
  EXPECT_TRUE(sysApi.CopyFileW(b.c_str(), c.c_str(), TRUE));
  EXPECT_FALSE(sysApi.CopyFileW(b.c_str(), c.c_str(), TRUE)) << "fail-if-exists is passed on";
  EXPECT_TRUE(sysApi.SetFileAttributesW(c.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  const DWORD attributes = ::GetFileAttributesW(c.c_str());
  // The mask ignores other attributes that the system may set on a new file, such as the archive
  // bit.
  EXPECT_EQ(DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(attributes, sysApi.GetFileAttributesW(c.c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, sysApi.GetFileAttributesW(a.c_str()));
  // Windows refuses to delete a read-only file, so the attribute has to go before DeleteFileW.
  EXPECT_TRUE(sysApi.SetFileAttributesW(c.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(sysApi.DeleteFileW(c.c_str()));
  EXPECT_TRUE(sysApi.CreateDirectoryW(sub.c_str(), nullptr));
  EXPECT_TRUE(qftest::IsFolder(sub));
  EXPECT_TRUE(sysApi.RemoveDirectoryW(sub.c_str()));
  EXPECT_FALSE(qftest::IsFolder(sub));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(a.c_str()));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(b.c_str()));
}

TEST_F(NarrowTest, ProfileStringsRoundTrip) {
  FreshFolder folder(L"narrow-ini");
  std::wstring file = folder / L"settings.ini";
  EXPECT_TRUE(sysApi.WritePrivateProfileStringW(L"Main", L"Name", L"Quill fern", file.c_str()));
  EXPECT_TRUE(sysApi.WritePrivateProfileStringW(L"Main", L"Other", L"2", file.c_str()));

  wchar_t value[64];
  // The answer counts characters without the terminator: "Quill fern" has 10.
  EXPECT_EQ(10u, sysApi.GetPrivateProfileStringW(L"Main", L"Name", L"", value, 64, file.c_str()));
  EXPECT_STREQ(L"Quill fern", value);
  EXPECT_EQ(4u, sysApi.GetPrivateProfileStringW(L"Main", L"None", L"dflt", value, 64, file.c_str()));
  EXPECT_STREQ(L"dflt", value);
  // Cut to the caller's capacity like the wide call.
  EXPECT_EQ(4u, sysApi.GetPrivateProfileStringW(L"Main", L"Name", L"", value, 5, file.c_str()));
  // A capacity of 5 leaves four characters and the terminator.
  EXPECT_STREQ(L"Quil", value);
  // Without a key: the list of key names, each terminated.
  DWORD n = sysApi.GetPrivateProfileStringW(L"Main", nullptr, L"", value, 64, file.c_str());
  // The list holds embedded terminators, so both strings are built with an explicit length: 5 for
  // "Name" and 6 for "Other", each with its own terminator, make 11. The extra one that closes the
  // list is not counted.
  EXPECT_EQ(std::wstring(L"Name\0Other\0", 11), std::wstring(value, n));

  // An absent text stays absent: a null value deletes the key.
  EXPECT_TRUE(sysApi.WritePrivateProfileStringW(L"Main", L"Other", nullptr, file.c_str()));
  // The default is empty, so 0 characters here means that the key no longer supplies "2".
  EXPECT_EQ(0u, ::GetPrivateProfileStringW(L"Main", L"Other", L"", value, 64, file.c_str()));
}

TEST_F(NarrowTest, SystemMessagesAreConverted) {
  wchar_t narrow[256] = L"#", wide[256] = L"#";
  // No insert arguments are passed, so any placeholders in the message text must be left alone.
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD n = sysApi.FormatMessageW(flags, nullptr, ERROR_FILE_NOT_FOUND, 0, narrow, 256, nullptr);
  DWORD w = ::FormatMessageW(flags, nullptr, ERROR_FILE_NOT_FOUND, 0, wide, 256, nullptr);
  EXPECT_GT(n, 0u);
  EXPECT_EQ(w, n);
  EXPECT_STREQ(wide, narrow);

  wchar_t* allocated = nullptr;
  // With this flag the buffer argument is really the address of a pointer, hence the cast. The
  // wrapper answers 0 and leaves the pointer null, so callers under the narrow table must bring
  // their own buffer.
  EXPECT_EQ(0u, sysApi.FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_FILE_NOT_FOUND,
                                      0, reinterpret_cast<wchar_t*>(&allocated), 0, nullptr));
  EXPECT_EQ(nullptr, allocated);
}

TEST_F(NarrowTest, VersionInformationComesThroughTheNarrowCalls) {
  wchar_t system[MAX_PATH];
  ::GetSystemDirectoryW(system, MAX_PATH);
  std::wstring kernel = std::wstring(system) + L"\\kernel32.dll";

  DWORD handle = 0;
  DWORD size = sysApi.GetFileVersionInfoSizeW(kernel.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> data(size);
  ASSERT_TRUE(sysApi.GetFileVersionInfoW(kernel.c_str(), 0, size, data.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The result points into `data`, which must stay alive and unchanged while `fixed` is in use.
  ASSERT_TRUE(sysApi.VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
  DWORD* translation = nullptr;
  EXPECT_TRUE(sysApi.VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                                    reinterpret_cast<void**>(&translation), &length));
  // One translation entry is a pair of 16-bit values, language and code page, so at least 4 bytes
  // are expected.
  EXPECT_GE(length, 4u);

  // The same version as the wide calls report.
  std::vector<BYTE> wideData(::GetFileVersionInfoSizeW(kernel.c_str(), &handle));
  ASSERT_TRUE(::GetFileVersionInfoW(kernel.c_str(), 0, DWORD(wideData.size()), wideData.data()));
  VS_FIXEDFILEINFO* wideFixed = nullptr;
  ASSERT_TRUE(::VerQueryValueW(wideData.data(), L"\\", reinterpret_cast<void**>(&wideFixed), &length));
  // Only the version numbers are compared; the two blocks keep their texts in different forms and
  // need not have the same size.
  EXPECT_EQ(wideFixed->dwFileVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(wideFixed->dwFileVersionLS, fixed->dwFileVersionLS);

  // VerFindFileW fills both outputs in UTF-16 the way the wide call does.
  wchar_t windows[MAX_PATH];
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  wchar_t current[MAX_PATH] = L"#", dest[MAX_PATH] = L"#", wideCurrent[MAX_PATH], wideDest[MAX_PATH];
  UINT currentLength = MAX_PATH, destLength = MAX_PATH, wideCurrentLength = MAX_PATH,
       wideDestLength = MAX_PATH;
  DWORD r = sysApi.VerFindFileW(0, const_cast<wchar_t*>(L"kernel32.dll"), windows, windows, current,
                                &currentLength, dest, &destLength);
  DWORD w = ::VerFindFileW(0, const_cast<wchar_t*>(L"kernel32.dll"), windows, windows, wideCurrent,
                           &wideCurrentLength, wideDest, &wideDestLength);
  EXPECT_EQ(w, r);
  EXPECT_STREQ(wideCurrent, current);
  EXPECT_STREQ(wideDest, dest);
  // On return each length includes the terminator, hence the one added to wcslen.
  EXPECT_EQ(wcslen(current) + 1, currentLength);
  EXPECT_EQ(wcslen(dest) + 1, destLength);
}

TEST_F(NarrowTest, ProcessGetsItsCommandLineAndFolder) {
  FreshFolder folder(L"narrow-process");
  wchar_t system[MAX_PATH];
  ::GetSystemDirectoryW(system, MAX_PATH);
  std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
  // The child proves its current folder by leaving a file there.
  std::wstring commandLine = L"cmd.exe /c echo made> here.txt";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write to the command line, so it gets the string's own modifiable buffer
  // and not a literal.
  ASSERT_TRUE(sysApi.CreateProcessW(cmd.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                    CREATE_NO_WINDOW, nullptr, folder.path().c_str(), &startup, &process));
  // The child writes its file on its own time, so the check below is meaningful only after it has
  // ended. The limit is 20 seconds.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 20000));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((folder / L"here.txt").c_str()));
}

TEST_F(NarrowTest, LibrariesAndShellPathsConvert) {
  HMODULE version = sysApi.LoadLibraryW(L"version.dll");
  ASSERT_NE(nullptr, version);
  FreeLibrary(version);

  PIDLIST_ABSOLUTE item = nullptr;
  ASSERT_EQ(S_OK, SHGetSpecialFolderLocation(nullptr, CSIDL_WINDOWS, &item));
  wchar_t path[MAX_PATH] = L"#", windows[MAX_PATH];
  EXPECT_TRUE(sysApi.SHGetPathFromIDListW(item, path));
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  EXPECT_STREQ(windows, path);
  CoTaskMemFree(item);
  // An item without a file-system path leaves the caller's buffer empty.
  ASSERT_EQ(S_OK, SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &item));
  // The buffer still holds the Windows folder from the successful call, so the empty text below
  // shows that a failure clears it.
  EXPECT_FALSE(sysApi.SHGetPathFromIDListW(item, path));
  EXPECT_STREQ(L"", path);
  CoTaskMemFree(item);
}

// What the browse dialog showed and handed to its callback.
struct BrowseSeen {
  LPARAM data = 0;
  bool titleShown = false;
  bool initialized = false;
};

// The description sits in one of the dialog's child windows, so each child's text is compared with
// the title. Returning TRUE keeps the enumeration going, whether or not this child matched.
BOOL CALLBACK FindTitle(HWND child, LPARAM seen) {
  char text[64] = {};
  GetWindowTextA(child, text, sizeof(text));
  if (strcmp(text, "Pick a folder") == 0) reinterpret_cast<BrowseSeen*>(seen)->titleShown = true;
  return TRUE;
}

// It acts once the dialog reports that it is set up, when its controls exist and can be searched.
// The cancel is posted, not sent, so it is handled after this callback has returned, and the
// dialog closes without a user.
int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    auto* seen = reinterpret_cast<BrowseSeen*>(data);
    seen->initialized = true;
    seen->data = data;
    EnumChildWindows(dialog, FindTitle, data);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  }
  return 0;
}

TEST_F(NarrowTest, BrowseDialogGetsTheDescription) {
  if (!GetSystemMetrics(SM_CXSCREEN)) GTEST_SKIP() << "needs a display";
  // A screen size alone does not prove that windows can be made, so a small hidden one is tried
  // before the dialog is opened.
  HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!probe) GTEST_SKIP() << "needs a display";
  DestroyWindow(probe);
  CoInitialize(nullptr);
  BrowseSeen seen;
  wchar_t displayName[MAX_PATH] = L"unchanged";
  BROWSEINFOW browse = {};
  browse.pszDisplayName = displayName;
  browse.lpszTitle = L"Pick a folder";
  browse.lpfn = BrowseCallback;
  browse.lParam = reinterpret_cast<LPARAM>(&seen);
  // The call blocks until the callback's cancel is handled, so `seen` and `displayName` outlive
  // every use the dialog makes of them.
  EXPECT_EQ(nullptr, sysApi.SHBrowseForFolderW(&browse)) << "cancelled";
  EXPECT_TRUE(seen.initialized);
  EXPECT_EQ(reinterpret_cast<LPARAM>(&seen), seen.data);
  EXPECT_TRUE(seen.titleShown);
  EXPECT_STREQ(L"unchanged", displayName);
  CoUninitialize();
}

// The class is registered as a narrow one, so default handling goes to the matching narrow
// procedure and texts are stored and read in the same form.
LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcA(window, message, w, l);
}

TEST_F(NarrowTest, WindowClassesAndTexts) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = PlainWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"QfNarrowTestWindow";
  ATOM atom = sysApi.RegisterClassW(&windowClass);
  ASSERT_NE(0, atom);
  // A message-only window needs no display.
  HWND window = sysApi.CreateWindowExW(0, L"QfNarrowTestWindow", L"Caption", 0, 0, 0, 10, 10, HWND_MESSAGE,
                                       nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(nullptr, window);
  EXPECT_FALSE(IsWindowUnicode(window)) << "a narrow class makes a narrow window";

  struct Case {
    int capacity;
    const wchar_t* name;
  };
  // The narrow call gets capacity - 1, so the name is cut one character
  // earlier than the wide call would cut it.
  for (Case c : {Case{64, L"QfNarrowTestWindow"}, Case{8, L"QfNarr"}, Case{1, L""}}) {
    wchar_t name[64] = L"#";
    sysApi.GetClassNameW(window, name, c.capacity);
    EXPECT_STREQ(c.name, name) << c.capacity;
  }
  EXPECT_TRUE(sysApi.SetWindowTextW(window, L"New caption"));
  char caption[32] = {};
  GetWindowTextA(window, caption, sizeof(caption));
  EXPECT_STREQ("New caption", caption);

  // A class cannot be unregistered while one of its windows exists, so the window goes first.
  DestroyWindow(window);
  EXPECT_TRUE(UnregisterClassA("QfNarrowTestWindow", windowClass.hInstance));
}

TEST_F(NarrowTest, FontsAndDrawingKeepTheirFields) {
  LOGFONTW font = {};
  font.lfHeight = -13;
  font.lfWeight = FW_BOLD;
  font.lfItalic = 1;
  font.lfCharSet = DEFAULT_CHARSET;
  wcscpy(font.lfFaceName, L"Tahoma");
  HFONT made = sysApi.CreateFontIndirectW(&font);
  ASSERT_NE(nullptr, made);
  LOGFONTA back = {};
  // GetObjectA answers with the number of bytes stored, so a full LOGFONTA confirms that all
  // fields read below were filled.
  ASSERT_EQ(int(sizeof(back)), GetObjectA(made, sizeof(back), &back));
  EXPECT_EQ(-13, back.lfHeight);
  EXPECT_EQ(FW_BOLD, back.lfWeight);
  EXPECT_EQ(1, back.lfItalic);
  EXPECT_STREQ("Tahoma", back.lfFaceName);

  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, made);
  // A count covers only the first units of a longer text.
  RECT narrow = {}, wide = {};
  // DT_CALCRECT only measures. Three characters of "abcdef" must be as wide as the whole of "abc",
  // which the wide call measures up to its terminator because of the -1.
  int hn = sysApi.DrawTextW(dc, L"abcdef", 3, &narrow, DT_CALCRECT | DT_SINGLELINE);
  int hw = ::DrawTextW(dc, L"abc", -1, &wide, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(hw, hn);
  EXPECT_EQ(wide.right, narrow.right);
  // The face drawn comes back in UTF-16, with the count the wide call gives.
  wchar_t face[LF_FACESIZE] = {}, wideFace[LF_FACESIZE] = {};
  int fn = sysApi.GetTextFaceW(dc, LF_FACESIZE, face);
  int fw = ::GetTextFaceW(dc, LF_FACESIZE, wideFace);
  EXPECT_STREQ(wideFace, face);
  EXPECT_EQ(fw, fn);
  // The font must not be selected in a device context when it is deleted, so the old one is put
  // back first.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(made);
}

}  // namespace
