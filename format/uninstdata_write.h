// Writers (and decoders, for qfpack inspect and the tests) of the chunks that
// qfuninst.exe understands; see uninstdata.h.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/uninstdata.h"
#include "format/uninstlog_write.h"

namespace qf::format {

// UninstallerTextsId: the texts in UninstallerText order.
LogChunkModel EncodeUninstallerTexts(const std::vector<std::u16string>& texts);
std::vector<std::u16string> DecodeUninstallerTexts(const LogChunkModel& chunk);

struct RemoveRegistryModel {
  uint32_t root = UninstallRootCurrentUser;  // UninstallRegistryRoot
  std::u16string key;                        // path below the root, at least two levels
  bool value = false;                        // one value (RemoveRegistryValueId), else the whole key
  std::u16string valueName;                  // with value: its name, empty = the default value

  bool operator==(const RemoveRegistryModel&) const = default;
};
LogChunkModel EncodeRemoveRegistry(const RemoveRegistryModel& m);

struct RemoveFilesModel {
  std::u16string folder;  // "." or ".\sub" below the uninstaller's folder, else absolute
  std::u16string mask;    // wildcards allowed, no backslash

  bool operator==(const RemoveFilesModel&) const = default;
};
LogChunkModel EncodeRemoveFiles(const RemoveFilesModel& m);

// What a chunk of an UninstallData body asks for: a registry item, a files
// item, or neither (an id this uninstaller does not know). FormatError when a
// known chunk is malformed.
struct RemovalItemModel {
  std::optional<RemoveRegistryModel> registry;
  std::optional<RemoveFilesModel> files;
};
RemovalItemModel DecodeRemovalItem(const LogChunkModel& chunk);

}  // namespace qf::format
