// Reading a built setup back: the chunk walk over the file (without loading
// the file data), the decoded contents of every chunk through the format
// decoders (`qfpack inspect`), and the check of every stored stream
// (`qfpack verify`).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/json.h"
#include "builder/project.h"

namespace qf::builder {

struct ChunkEntry {
  uint16_t id = 0;
  uint16_t flags = 0;
  uint64_t headerOffset = 0;  // file offset of the chunk header
  uint64_t length = 0;        // stored body bytes
  int language = -1;          // per-language chunk: index of its language
  ByteVector payload;         // the body, decompressed when it is stored compressed
  std::string error;          // the body could not be read or decompressed
};

struct SetupFile {
  std::string path;
  uint64_t fileSize = 0;
  uint64_t markerOffset = 0;
  std::vector<ChunkEntry> chunks;  // FileDataArea excluded
  bool hasDataArea = false;
  uint64_t dataAreaPosition = 0;  // file offset right after the FileDataArea header
  uint64_t dataSize = 0;          // announced file-data bytes in this file
  std::string walkError;          // the chunk walk stopped early: why
  // An installed uninstaller file instead of a setup: a program image with
  // the uninstaller's data and its log behind it, and no package marker.
  bool uninstaller = false;
  ByteVector uninstallerFile;  // the whole file
};

// Reads the catalogue of a setup file. Throws BuildError when the file cannot
// be read or holds no package marker; damage further on is recorded. A file
// without a package marker that is a program image with bytes behind it is
// read as an installed uninstaller file (`uninstaller`), whose log inspect
// lists.
SetupFile ReadSetupFile(const std::string& path);
// The same over bytes in memory (name for messages).
SetupFile ReadSetupBytes(const ByteVector& bytes, const std::string& name);

// Everything in the package, decoded, for `qfpack inspect --json`. What
// cannot be decoded is listed under "errors" and, when asked, in `errors`.
// For an uninstaller file: its program's size, the uninstaller's own data
// chunks and, per installation logged, the files, folders and shortcuts that
// an uninstall removes and the removal data.
Json InspectSetup(const SetupFile& setup, std::vector<std::string>* errors = nullptr);
// The text form of `qfpack inspect`: the same contents, indented.
std::string InspectText(const Json& inspected);

struct VerifyReport {
  std::vector<std::string> damaged;  // one line per damaged item
  size_t records = 0;                // file records checked
  size_t streams = 0;                // distinct data streams decompressed
  size_t volumes = 0;                // continuation volumes read
  size_t externalFiles = 0;          // external data files read
  bool ok() const { return damaged.empty(); }
};

// Decompresses every record's data from the package, its volumes (next to
// it) and its external data files (in externalFolder, default next to it),
// checking sizes, checksums and SHA-256 digests.
VerifyReport VerifySetup(const std::string& path, const std::string& externalFolder = "");

}  // namespace qf::builder
