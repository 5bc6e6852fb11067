// Readable names of the package's numbers, shared by the project file reader
// (which accepts them) and `qfpack inspect` (which prints them): page types,
// destination kinds, registry roots, operating-system classes, and the names
// of every flag bit.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qf::builder {

struct NamedValue {
  const char* name;
  uint32_t value;
};

// Page types 0 to 14 ("welcome", "licence", "folder", ...).
const std::vector<NamedValue>& PageTypeNames();
std::string PageTypeName(uint32_t type);

// Destination kinds ("install", "windows", ..., "appdata").
const std::vector<NamedValue>& DestinationKindNames();
std::string DestinationKindName(uint32_t kind);

// Registry root index names ("HKCR", "HKCU", "HKLM", "HKU", "HKLM-or-HKCU").
const std::vector<NamedValue>& RegistryRootIndexNames();
// Registry root key values of the header ("HKLM" -> 0x80000002).
const std::vector<NamedValue>& RegistryRootKeyNames();

// Operating-system classes of the record masks ("win95" ... "win7", groups "9x", "nt", "all").
const std::vector<NamedValue>& OsClassNames();
constexpr uint32_t kAllOsClasses = 0x1FE000;

// Flag names for inspection, one entry per bit or field value.
const std::vector<NamedValue>& HeaderFlagNames();
const std::vector<NamedValue>& HeaderFlags2Names();
const std::vector<NamedValue>& LanguageFlagNames();
const std::vector<NamedValue>& LanguageFlags2Names();
const std::vector<NamedValue>& PageFlagNames();
const std::vector<NamedValue>& FileFlagNames();  // single bits; run phase and OS mask separately
const std::vector<NamedValue>& ComponentFlagNames();
const std::vector<NamedValue>& LayoutFlagNames();
const std::vector<NamedValue>& ControlKindNames();

// Names of the set bits; bits without a name come out as hex values.
std::vector<std::string> FlagNames(uint32_t value, const std::vector<NamedValue>& table);
// Names of a file record's fileFlags and modeFlags, fields decoded
// ("run-phase-2", "register-typelib", "overwrite-move-aside", "os:winxp", ...).
std::vector<std::string> FileFlagList(uint32_t fileFlags);
std::vector<std::string> ModeFlagList(uint32_t modeFlags);

// Case-insensitive lookup of a name.
std::optional<uint32_t> FindName(const std::vector<NamedValue>& table, const std::string& name);
// "a, b, c" of a table's names, for messages.
std::string NameList(const std::vector<NamedValue>& table);

// Why a relative name of a file record would be refused by the runtime, or
// an empty text when it is safe: the format's rule (RelativeNameFault) over
// the name's UTF-16 form.
std::string UnsafeRelativeNameReason(const std::string& name);

}  // namespace qf::builder
