// Name tables of the package's numbers and flags, and the safe-name rule.
#include "builder/names.h"

#include "builder/text.h"
#include "format/bytes_write.h"
#include "format/filetable.h"

namespace qf::builder {

// Keeps the name tables of the package's numbers and flag words, and turns values into names and
// names into values. Each table is a function-local static, built at the first call and handed out
// by const reference, so callers can hold on to it. Order inside a table matters: the way from
// value to name takes the first entry that fits, so the preferred spelling must stand before its
// aliases, while the way from name to value accepts every spelling. Words that mix single bits
// with wider fields are taken apart field by field, and what has no name is printed as hex, so
// that inspection hides no unknown bit.
const std::vector<NamedValue>& PageTypeNames() {
  static const std::vector<NamedValue> t = {
      {"welcome", 0},
      {"information", 1},
      {"licence", 2},
      {"folder", 3},
      {"ready", 4},
      {"progress", 5},
      {"finish", 6},
      {"empty7", 7},
      {"empty8", 8},
      {"empty9", 9},
      {"language", 10},
      {"empty11", 11},
      {"userinfo", 12},
      {"notice", 13},
      {"folder-and-components", 14},
      // accepted spellings
      {"license", 2},
      {"info", 1},
      {"components", 14},
      {"user-info", 12},
      {"language-choice", 10},
  };
  return t;
}

// The first entry with the value wins: page type 2 gives "licence", not the later "license". A
// value missing from the table is no error and comes out in decimal, so type 15 gives "15".
static std::string NameOf(const std::vector<NamedValue>& t, uint32_t v) {
  for (const auto& n : t)
    if (n.value == v) return n.name;
  return std::to_string(v);
}

std::string PageTypeName(uint32_t type) {
  return NameOf(PageTypeNames(), type);
}

const std::vector<NamedValue>& DestinationKindNames() {
  static const std::vector<NamedValue> t = {
      {"install", 0},  {"windows", 1},           {"shared", 2}, {"fonts", 3},  {"install-flat", 4},
      {"desktop", 5},  {"all-users-desktop", 6}, {"temp", 7},   {"folder", 8}, {"documents", 9},
      {"appdata", 10},
  };
  return t;
}

std::string DestinationKindName(uint32_t kind) {
  return NameOf(DestinationKindNames(), kind);
}

// These are small indexes, not registry handles: "HKLM" is 2 here but 0x80000002 in
// RegistryRootKeyNames, so a value from one table must not be used with the other. "HKLM-or-HKCU"
// exists only as an index.
const std::vector<NamedValue>& RegistryRootIndexNames() {
  static const std::vector<NamedValue> t = {
      {"HKCR", 0},
      {"HKCU", 1},
      {"HKLM", 2},
      {"HKU", 3},
      {"HKLM-or-HKCU", 4},
      {"HKEY_CLASSES_ROOT", 0},
      {"HKEY_CURRENT_USER", 1},
      {"HKEY_LOCAL_MACHINE", 2},
      {"HKEY_USERS", 3},
  };
  return t;
}

// The values are the predefined root handles of the Windows registry API.
const std::vector<NamedValue>& RegistryRootKeyNames() {
  static const std::vector<NamedValue> t = {
      {"HKCR", 0x80000000},
      {"HKCU", 0x80000001},
      {"HKLM", 0x80000002},
      {"HKU", 0x80000003},
      {"HKEY_CLASSES_ROOT", 0x80000000},
      {"HKEY_CURRENT_USER", 0x80000001},
      {"HKEY_LOCAL_MACHINE", 0x80000002},
      {"HKEY_USERS", 0x80000003},
  };
  return t;
}

// The single classes come before the groups, and the groups are sums of them: "9x" is 0x2000 +
// 0x4000 + 0x8000 = 0xE000. With this order FlagNames lists the single classes and passes over a
// group whose bits they have already named.
const std::vector<NamedValue>& OsClassNames() {
  static const std::vector<NamedValue> t = {
      {"win95", 0x2000},    {"win98", 0x4000},  {"winme", 0x8000},      {"nt4", 0x10000},
      {"win2000", 0x20000}, {"winxp", 0x40000}, {"vista", 0x80000},     {"win7", 0x100000},
      {"9x", 0xE000},       {"nt", 0x1F0000},   {"all", kAllOsClasses},
  };
  return t;
}

const std::vector<NamedValue>& HeaderFlagNames() {
  static const std::vector<NamedValue> t = {
      {"RemoveOtherLanguageVersions", 0x1},
      {"FullScreenBackdrop", 0x2},
      {"BackdropGradient", 0x4},
      {"BackdropMaximized", 0x8},
      {"BackdropFramed", 0x10},
      {"BackdropImageStretch", 0x20},
      {"BackdropImageTile", 0x40},
      {"BackdropImageCenterX", 0x100},
      {"BackdropImageRight", 0x200},
      {"BackdropImageCenterY", 0x1000},
      {"BackdropImageBottom", 0x2000},
      {"SilentInstall", 0x4000},
      {"AskRestartWhenSilent", 0x8000},
      {"RemovePreviousVersion", 0x10000},
  };
  return t;
}

const std::vector<NamedValue>& HeaderFlags2Names() {
  static const std::vector<NamedValue> t = {{"ButtonBarSeparator", 0x1}, {"ThemedControls", 0x2}};
  return t;
}

const std::vector<NamedValue>& LanguageFlagNames() {
  static const std::vector<NamedValue> t = {
      {"FullSizeSpaceEstimate", 0x1}, {"FolderEditable", 0x2},        {"StoreFolderInRegistry", 0x4},
      {"StoreFolderInIni", 0x8},      {"AppendToUninstaller", 0x10},  {"RegisterUninstallEntry", 0x20},
      {"FinishRunButton", 0x40},      {"FinishLaunchCheckbox", 0x80},
  };
  return t;
}

const std::vector<NamedValue>& LanguageFlags2Names() {
  static const std::vector<NamedValue> t = {{"AppendProductNameOnBrowse", 0x20},
                                            {"UninstallEntryForMachine", 0x40}};
  return t;
}

const std::vector<NamedValue>& PageFlagNames() {
  static const std::vector<NamedValue> t = {
      {"InstallBeforeFinish", 0x20}, {"NoFinishOnSuccess", 0x40}, {"TitleInCaption", 0x20000000}};
  return t;
}

// The bits of the system mask (13 to 20) and of the run phase (24 to 26) are not in this table, so
// a whole fileFlags word belongs in FileFlagList; FlagNames alone would print them as bare hex.
const std::vector<NamedValue>& FileFlagNames() {
  static const std::vector<NamedValue> t = {
      {"CompareVersion", 0x2},        {"CompareLanguage", 0x4},   {"HasFileTimes", 0x8},
      {"NoCancelAfter", 0x10},        {"FromSourceFolder", 0x20}, {"OnlyIfAbsent", 0x40},
      {"KeepAtUninstall", 0x80},      {"SourceFile", 0x100},      {"FolderRecord", 0x200},
      {"SharedFile", 0x400},          {"ScreenSaver", 0x800},     {"Register", 0x1000},
      {"ExternalData", 0x200000},     {"RunDocument", 0x8000000}, {"RunWait", 0x10000000},
      {"RunDeleteAfter", 0x20000000}, {"RunAsk", 0x40000000},     {"RunAfterRestart", 0x80000000},
  };
  return t;
}

const std::vector<NamedValue>& ComponentFlagNames() {
  static const std::vector<NamedValue> t = {{"Chosen", 0x1}, {"Expanded", 0x2}, {"Effective", 0x4}};
  return t;
}

const std::vector<NamedValue>& LayoutFlagNames() {
  static const std::vector<NamedValue> t = {
      {"left-panel-line", 0x10},      {"left-panel-bitmap-centred", 0x20}, {"left-panel-bitmap-framed", 0x40},
      {"banner-line", 0x100},         {"banner-bitmap-centred", 0x200},    {"banner-bitmap-framed", 0x400},
      {"banner-bitmap-right", 0x800},
  };
  return t;
}

// Kinds are plain numbers, not bits. Passed to FlagNames, a 3 would come out as "static" and
// "edit" instead of "button".
const std::vector<NamedValue>& ControlKindNames() {
  static const std::vector<NamedValue> t = {
      {"static", 1}, {"edit", 2},      {"button", 3},    {"checkbox", 4}, {"radio", 5},
      {"group", 6},  {"progress", 12}, {"richtext", 15}, {"tree", 16},
  };
  return t;
}

std::vector<std::string> FlagNames(uint32_t value, const std::vector<NamedValue>& table) {
  std::vector<std::string> out;
  uint32_t named = 0;
  for (const auto& n : table) {
    // An entry counts only when all its bits are set and none of them has been named yet, so the
    // earlier of two overlapping entries wins. The test for zero is needed because a zero value
    // would otherwise match every word.
    if ((value & n.value) == n.value && n.value != 0 && !(named & n.value)) {
      out.push_back(n.name);
      named |= n.value;
    }
  }
  // Set bits that no entry covered follow in rising order: 0x9 with the component table gives
  // "Chosen" and then the hex form of 8.
  for (int b = 0; b < 32; ++b) {
    uint32_t bit = 1u << b;
    if ((value & bit) && !(named & bit)) out.push_back(Hex(bit));
  }
  return out;
}

std::vector<std::string> FileFlagList(uint32_t f) {
  // 0x30000000 together means "delete after running"; alone 0x10000000 is "wait".
  std::vector<std::string> out;
  // Takes out the fields decoded below: the run phase, the system mask and the two wait/delete
  // bits. Left in, they would be listed a second time or as hex.
  uint32_t rest = f & ~(0x7000000u | kAllOsClasses | 0x30000000u);
  out = FlagNames(rest, FileFlagNames());
  if ((f & 0x30000000u) == 0x30000000u) {
    out.push_back("RunWait");
    out.push_back("RunDeleteAfter");
  } else if (f & 0x10000000u) {
    out.push_back("RunWait");
  } else if (f & 0x20000000u) {
    // Bit 29 without bit 28 is not the delete-after-running combination, so it is shown as a raw
    // value and not under the table's name.
    out.push_back(Hex(0x20000000u));
  }
  // The phase is a three-bit number, not three flags: 0x2000000 gives "RunPhase2", and phase 0
  // adds nothing.
  if (uint32_t phase = (f >> 24) & 7) out.push_back("RunPhase" + std::to_string(phase));
  uint32_t os = f & kAllOsClasses;
  // A full mask restricts nothing and is left out. Otherwise each class is listed, so 0xC0000
  // gives "os:winxp" and "os:vista".
  if (os != kAllOsClasses) {
    for (int b = 13; b <= 20; ++b)
      if (os & (1u << b)) out.push_back("os:" + NameOf(OsClassNames(), 1u << b));
    // Without this entry an empty mask would look the same as a full one.
    if (os == 0) out.push_back("os:none");
  }
  return out;
}

// Decodes the fields one after the other and adds the remaining bits as hex. A field whose value
// is zero adds no entry.
std::vector<std::string> ModeFlagList(uint32_t m) {
  std::vector<std::string> out;
  if (m & 0x1000) out.push_back("ReadOnly");
  switch (m & 0x6000) {
    case 0x2000:
      out.push_back("RegistrationRegistryScript");
      break;
    case 0x4000:
      out.push_back("RegistrationTypeLibrary");
      break;
    case 0x6000:
      out.push_back("RegistrationRegistryScript");
      break;
    default:
      break;
  }
  if (m & 0x8000) out.push_back("DeleteAtEnd");
  // Bits 16 and 17 form one number, so they are compared together; tested singly, the value 3
  // would show up as modes 1 and 2.
  switch (m & 0x30000) {
    case 0x10000:
      out.push_back("OverwriteMoveAside");
      break;
    case 0x20000:
      out.push_back("OverwriteMustNotBeInUse");
      break;
    case 0x30000:
      out.push_back("OverwriteMode3");
      break;
    default:
      break;
  }
  // Bits 20 to 22 are a number as well: 0x200000 gives "DotNet2".
  if (uint32_t dn = (m >> 20) & 7) out.push_back("DotNet" + std::to_string(dn));
  // The mask covers bits 12 to 17 and 20 to 22, the ones decoded above. A newly decoded field must
  // be added to it, or its bits appear twice.
  uint32_t rest = m & ~0x73F000u;
  for (int b = 0; b < 32; ++b)
    if (rest & (1u << b)) out.push_back(Hex(1u << b));
  return out;
}

// Aliases are found like the preferred names. An unknown name gives nullopt and not 0, because 0
// is a real value, such as that of "welcome".
std::optional<uint32_t> FindName(const std::vector<NamedValue>& table, const std::string& name) {
  for (const auto& n : table)
    if (EqualsIgnoreCase(n.name, name)) return n.value;
  return std::nullopt;
}

// Aliases are listed too, in table order.
std::string NameList(const std::vector<NamedValue>& table) {
  std::string s;
  for (const auto& n : table) {
    if (!s.empty()) s += ", ";
    s += n.name;
  }
  return s;
}

std::string UnsafeRelativeNameReason(const std::string& name) {
  // The runtime's own rule, so that the builder refuses exactly what a setup
  // would refuse at load.
  std::u16string wide;
  if (!Utf8ToUtf16(name, wide)) return "the name is not valid UTF-8";
  qf::format::Bytes units;
  // The rule works on 16-bit units in a byte buffer. A terminator is appended, but the length
  // passed on leaves it out: "a.txt" is passed with length 5.
  for (char16_t c : wide) qf::format::PutU16(units, c);
  qf::format::PutU16(units, 0);
  const char* fault = qf::format::RelativeNameFault(qf::format::Utf16Text{units.data(), wide.size()});
  return fault ? fault : std::string();
}

}  // namespace qf::builder
