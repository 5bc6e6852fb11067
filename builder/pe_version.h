// The version resource of a Windows program or library, read at build time
// for records that compare versions or languages with an existing file.
#pragma once
#include <optional>
#include <string>

#include "builder/project.h"

namespace qf::builder {

// The fixed file information and the first translation of the file's
// version resource; nullopt when the bytes are not a PE image with one.
std::optional<VersionSpec> ReadPeVersion(const ByteVector& file);
// The same for a file on disk, read a few small pages at a time whatever its
// size; nullopt also when the file cannot be read.
std::optional<VersionSpec> ReadPeVersionOfFile(const std::string& path);

}  // namespace qf::builder
