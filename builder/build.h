// Building a setup from a Project: the public interface of libqfpack.
//
//   Project p;                       // or LoadProject("project.toml")
//   p.product.name = "Fernpad";
//   p.files.push_back({...});
//   BuildOptions o;
//   o.output = "out/setup.exe";
//   BuildResult r = BuildSetup(p, o);  // setup.exe, .D01 volumes, "%d.bin" files
//
// The same package in memory (fixture packages of tests):
//   InMemorySetup s = BuildSetupInMemory(p, o);
// Or in two steps, to change the chunk list before it is written (a test that
// needs a second SetupHeader, a chunk out of order, a damaged body):
//   ComposedPackage c = ComposePackage(p, o);
//   c.chunks.insert(...);
//   InMemorySetup s = WritePackage(c, o);
//
// Everything that the runtime would refuse is refused here with a
// ProjectError; output that cannot be written is a BuildError.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builder/project.h"
#include "format/container_write.h"

namespace qf::builder {

struct BuildProgress {
  size_t done = 0;         // streams compressed so far
  size_t total = 0;        // streams to compress
  uint64_t bytesDone = 0;  // content bytes compressed so far, large files piece by piece
  uint64_t bytesTotal = 0;
};

struct BuildOptions {
  std::string output = "setup.exe";  // BuildSetup: the setup file; volumes go next to it
  std::string externalFolder;        // where "%d.bin" files go; empty = next to the output
  // The runtime image (qfsetup.exe): bytes, or a path to read them from.
  std::optional<ByteVector> runtimeImage;
  std::string runtimeImagePath;
  // qfuninst.exe, for a project whose [uninstaller] names no program: bytes,
  // or a path to read them from.
  std::optional<ByteVector> uninstallerImage;
  std::string uninstallerImagePath;
  // Logical file-data positions at which a volume ends (ascending, tests of
  // volume boundaries); when set it replaces the project's volume size.
  std::vector<uint64_t> volumeBreaks;
  unsigned threads = 0;                                // 0 = all cores
  std::optional<int64_t> sourceDateEpoch;              // default: the SOURCE_DATE_EPOCH environment variable
  std::function<void(const BuildProgress&)> progress;  // after each piece, by one thread at a time
  bool compressChunks = true;                          // compress chunk bodies when that makes them smaller
};

struct BuildStats {
  size_t files = 0;          // file records of the first language (folders excluded)
  size_t streams = 0;        // data streams stored (identical files share one)
  uint64_t bytesIn = 0;      // content bytes of all files and chunk payloads
  uint64_t bytesOut = 0;     // bytes of setup.exe, its volumes and external files
  uint64_t dataSize = 0;     // bytes of the logical file data stream
  size_t volumes = 0;        // continuation volumes (.D01 ...)
  size_t externalFiles = 0;  // "%d.bin" files
  size_t languages = 0;
};

class DataSpool;

// Stored data of the package: bytes in memory, or a stretch of the spool
// file into which BuildSetup compresses.
struct StoredData {
  ByteVector bytes;
  bool spooled = false;
  uint64_t spoolOffset = 0;
  uint64_t spoolSize = 0;
  uint64_t size() const { return spooled ? spoolSize : bytes.size(); }
};

// The package before it is written: runtime image, chunks, file data.
struct ComposedPackage {
  ByteVector runtimeImage;
  std::vector<format::ChunkModel> chunks;  // in order, bodies as stored; FileDataArea excluded
  std::vector<StoredData> data;            // the logical file data stream, piece by piece
  // External data files: file name ("512.bin") and the stored stream in it.
  std::vector<std::pair<std::string, StoredData>> externalFiles;
  std::shared_ptr<DataSpool> spool;  // where spooled data lies
  BuildStats stats;
  std::vector<std::string> warnings;  // things that work but are probably not meant
};

struct InMemorySetup {
  ByteVector setup;                 // setup.exe: image, marker, chunks, data area
  std::vector<ByteVector> volumes;  // .D01, .D02, ...
  std::vector<std::pair<std::string, ByteVector>> externalFiles;
  BuildStats stats;
  std::vector<std::string> warnings;
};

struct BuildResult {
  std::string setupPath;
  std::vector<std::string> volumePaths;
  std::vector<std::string> externalPaths;
  BuildStats stats;
  std::vector<std::string> warnings;
};

// Composes in memory.
ComposedPackage ComposePackage(const Project& project, const BuildOptions& options);
// Composes with the stored data written into `spool` as it is compressed, so
// that memory does not grow with the payload (BuildSetup).
ComposedPackage ComposePackage(const Project& project, const BuildOptions& options,
                               std::shared_ptr<DataSpool> spool);
// Frames the chunks and splits the data into volumes (options.volumeBreaks, or
// `volumeSize` bytes per file when not 0).
InMemorySetup WritePackage(const ComposedPackage& package, const BuildOptions& options,
                           uint64_t volumeSize = 0);
InMemorySetup BuildSetupInMemory(const Project& project, const BuildOptions& options);
BuildResult BuildSetup(const Project& project, const BuildOptions& options);
// Writes a setup held in memory: setup.exe at setupPath, its volumes next to
// it, the external data files into externalFolder (default next to it).
BuildResult WriteSetupFiles(const InMemorySetup& setup, const std::string& setupPath,
                            const std::string& externalFolder = "");

// Reads and checks a runtime image: refused when it is so large that the
// marker behind it would lie outside the marker search window, or when it
// already holds the marker. `what` names it in messages.
void CheckRuntimeImage(const ByteVector& image, const std::string& what);

// The external data file name of a data offset: "%d.bin" with the low 32
// bits of the offset taken as a signed number.
std::string ExternalDataFileName(uint64_t dataOffset);

}  // namespace qf::builder
