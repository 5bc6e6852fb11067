// Writing a composed package: the runtime image, the marker, the framed
// chunks and the file data area, split into continuation volumes when asked,
// and the external data files. Files are written under a temporary name and
// renamed when complete, so a failed build never leaves a half setup behind.
// A build to files compresses into a spool file first (spool.h) and copies
// from it, so its memory does not grow with the payload.
#include "builder/build.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "builder/spool.h"
#include "builder/text.h"
#include "format/container.h"
#include "format/container_write.h"

namespace fs = std::filesystem;

namespace qf::builder {
namespace {

namespace F = qf::format;

size_t PrefixSize(const ComposedPackage& p) {
  size_t n = p.runtimeImage.size() + F::kMarkerSize;
  for (const auto& c : p.chunks) n += F::kChunkHeaderSize + c.body.size();
  return n + F::kChunkHeaderSize + F::kDataSizeFieldSize;
}

// Writes a file under a temporary name, the bytes handed to `write`'s
// sink, and renames it when complete.
void WriteWhole(const std::string& path,
                const std::function<void(const std::function<void(const uint8_t*, size_t)>&)>& write) {
  std::string tmp = path + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw BuildError("cannot write '" + path + "'");
    write([&](const uint8_t* data, size_t size) {
      out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    });
    out.flush();
    if (!out) {
      out.close();
      std::remove(tmp.c_str());
      throw BuildError("cannot write '" + path + "' (disk full?)");
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    std::remove(tmp.c_str());
    throw BuildError("cannot write '" + path + "': " + ec.message());
  }
}

void WriteWhole(const std::string& path, const ByteVector& bytes) {
  WriteWhole(
      path, [&](const std::function<void(const uint8_t*, size_t)>& out) { out(bytes.data(), bytes.size()); });
}

}  // namespace

void CheckRuntimeImage(const ByteVector& image, const std::string& what) {
  // The marker goes directly behind the image and must end inside the window
  // that the runtime searches.
  if (image.size() + F::kMarkerSize > F::kMarkerWindowEnd)
    throw BuildError(what + " is " + std::to_string(image.size()) +
                     " bytes; the package marker behind it must end within the first " +
                     std::to_string(F::kMarkerWindowEnd) + " bytes of the file");
  if (image.size() >= F::kReservedOffset) {
    int64_t at = F::FindMarkerInWindow(image.data() + F::kReservedOffset, image.size() - F::kReservedOffset);
    if (at >= 0)
      throw BuildError(what + " already holds the package marker (at offset " + std::to_string(at) +
                       "); is it a built setup rather than qfsetup.exe?");
  }
}

std::string ExternalDataFileName(uint64_t dataOffset) {
  return std::to_string(int32_t(uint32_t(dataOffset))) + ".bin";
}

namespace {

// Where each file's share of the logical data stream ends: setup.exe first,
// then each volume.
std::vector<uint64_t> VolumeEnds(const ComposedPackage& p, const BuildOptions& options, uint64_t volumeSize) {
  uint64_t total = 0;
  for (const auto& piece : p.data) total += piece.size();
  std::vector<uint64_t> ends;
  if (!options.volumeBreaks.empty()) {
    for (uint64_t b : options.volumeBreaks) {
      if (!ends.empty() && b <= ends.back()) throw BuildError("volume breaks must be ascending");
      if (b >= total) break;
      ends.push_back(b);
    }
  } else if (volumeSize) {
    uint64_t prefix = PrefixSize(p);
    if (prefix >= volumeSize)
      throw BuildError("the setup program and its package take " + std::to_string(prefix) +
                       " bytes, no less than the volume size " + std::to_string(volumeSize));
    if (volumeSize <= F::kDataSizeFieldSize) throw BuildError("the volume size is too small");
    uint64_t at = volumeSize - prefix;
    while (at < total) {
      ends.push_back(at);
      at += volumeSize - F::kDataSizeFieldSize;
    }
  }
  ends.push_back(total);
  return ends;
}

// Hands stored data out piece by piece: from memory at once, from the spool
// a megabyte at a time.
void ReadStored(const ComposedPackage& p, const StoredData& d,
                const std::function<void(const uint8_t* data, size_t size)>& out) {
  if (!d.spooled) {
    out(d.bytes.data(), d.bytes.size());
    return;
  }
  ByteVector buffer(size_t(std::min<uint64_t>(d.spoolSize, uint64_t(1) << 20)));
  for (uint64_t at = 0; at < d.spoolSize;) {
    size_t n = size_t(std::min<uint64_t>(d.spoolSize - at, buffer.size()));
    p.spool->Read(d.spoolOffset + at, buffer.data(), n);
    out(buffer.data(), n);
    at += n;
  }
}

ByteVector StoredBytes(const ComposedPackage& p, const StoredData& d) {
  ByteVector all;
  ReadStored(p, d, [&](const uint8_t* data, size_t size) { all.insert(all.end(), data, data + size); });
  return all;
}

// Hands out the bytes of every output file in order: file 0 is setup.exe
// (image, marker, chunks, data area), then the volumes (each its dataSize
// and data). Nothing is copied into one buffer first.
void EmitPackage(const ComposedPackage& p, const std::vector<uint64_t>& ends,
                 const std::function<void(size_t file, const uint8_t* data, size_t size)>& out) {
  ByteVector head;
  F::PutBytes(head, p.runtimeImage);
  F::AppendMarker(head);
  for (const auto& c : p.chunks) {
    F::AppendChunkHeader(head, c.id, c.flags, c.body.size());
    F::PutBytes(head, c.body);
  }
  F::AppendFileDataArea(head, ends[0]);
  out(0, head.data(), head.size());
  size_t file = 0;
  uint64_t pos = 0;  // logical data position
  auto data = [&](const uint8_t* bytes, size_t count) {
    size_t off = 0;
    while (off < count) {
      while (pos >= ends[file] && file + 1 < ends.size()) {
        ++file;
        ByteVector size;
        F::PutU64(size, ends[file] - ends[file - 1]);
        out(file, size.data(), size.size());
      }
      size_t take = size_t(std::min<uint64_t>(count - off, ends[file] - pos));
      out(file, bytes + off, take);
      off += take;
      pos += take;
    }
  };
  for (const auto& piece : p.data) ReadStored(p, piece, data);
  // Volumes after the last byte of data (a break at the very end) stay empty.
  while (file + 1 < ends.size()) {
    ++file;
    ByteVector size;
    F::PutU64(size, ends[file] - ends[file - 1]);
    out(file, size.data(), size.size());
  }
}

void FinishStats(BuildStats& stats, size_t volumes, uint64_t bytesOut) {
  stats.volumes = volumes;
  stats.bytesOut = bytesOut;
}

}  // namespace

InMemorySetup WritePackage(const ComposedPackage& p, const BuildOptions& options, uint64_t volumeSize) {
  InMemorySetup s;
  std::vector<uint64_t> ends = VolumeEnds(p, options, volumeSize);
  s.volumes.resize(ends.size() - 1);
  EmitPackage(p, ends, [&](size_t file, const uint8_t* data, size_t size) {
    ByteVector& to = file == 0 ? s.setup : s.volumes[file - 1];
    to.insert(to.end(), data, data + size);
  });
  for (const auto& [name, stored] : p.externalFiles)
    s.externalFiles.emplace_back(name, StoredBytes(p, stored));
  s.stats = p.stats;
  s.warnings = p.warnings;
  uint64_t out = s.setup.size();
  for (const auto& v : s.volumes) out += v.size();
  for (const auto& e : s.externalFiles) out += e.second.size();
  FinishStats(s.stats, s.volumes.size(), out);
  return s;
}

namespace {

uint64_t CheckedVolumeSize(const Project& project, const BuildOptions& options, const ComposedPackage& c) {
  uint64_t volumeSize = options.volumeBreaks.empty() ? project.setup.volumeSize : 0;
  if (volumeSize) {
    uint64_t prefix = PrefixSize(c);
    if (prefix >= volumeSize || volumeSize <= F::kDataSizeFieldSize) {
      Origin o = project.setup.origin.At("volume_size");
      if (o.file.empty()) o.file = project.file;
      throw ProjectError(o, "is " + std::to_string(volumeSize) + " bytes, but setup.exe needs " +
                                std::to_string(prefix + 1) + " bytes before its first byte of file data");
    }
  }
  return volumeSize;
}

}  // namespace

InMemorySetup BuildSetupInMemory(const Project& project, const BuildOptions& options) {
  ComposedPackage c = ComposePackage(project, options);
  return WritePackage(c, options, CheckedVolumeSize(project, options, c));
}

BuildResult BuildSetup(const Project& project, const BuildOptions& options) {
  // The compressed data waits next to the setup until the chunks in front
  // of it are known.
  auto spool = std::make_shared<DataSpool>(options.output + ".data.part");
  ComposedPackage c = ComposePackage(project, options, spool);
  std::vector<uint64_t> ends = VolumeEnds(c, options, CheckedVolumeSize(project, options, c));
  BuildResult r;
  r.stats = c.stats;
  r.warnings = c.warnings;
  r.setupPath = options.output;
  fs::path out(options.output);
  std::error_code ec;
  if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
  std::u16string name16;
  Utf8ToUtf16(out.filename().string(), name16);
  fs::path folder = out.parent_path();
  auto volumePath = [&](size_t n) {
    return (folder / Utf16ToUtf8(F::VolumeFileName(name16, unsigned(n)))).string();
  };
  std::vector<std::string> paths{options.output};
  for (size_t i = 1; i < ends.size(); ++i) paths.push_back(volumePath(i));

  // Each file is written under a temporary name and renamed once complete.
  std::vector<std::string> temps;
  std::ofstream current;
  size_t open = SIZE_MAX;
  uint64_t bytesOut = 0;
  auto fail = [&](const std::string& why) {
    current.close();
    for (const auto& t : temps) std::remove(t.c_str());
    throw BuildError(why);
  };
  auto finish = [&] {
    current.flush();
    if (!current) fail("cannot write '" + paths[open] + "' (disk full?)");
    current.close();
  };
  EmitPackage(c, ends, [&](size_t file, const uint8_t* data, size_t size) {
    if (file != open) {
      if (open != SIZE_MAX) finish();
      open = file;
      temps.push_back(paths[file] + ".part");
      current.open(temps.back(), std::ios::binary | std::ios::trunc);
      if (!current) fail("cannot write '" + paths[file] + "'");
    }
    current.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    bytesOut += size;
  });
  finish();
  for (size_t i = 0; i < temps.size(); ++i) {
    fs::rename(temps[i], paths[i], ec);
    if (ec) fail("cannot write '" + paths[i] + "': " + ec.message());
  }
  for (size_t i = 1; i < paths.size(); ++i) r.volumePaths.push_back(paths[i]);
  // Volumes of an earlier build with more volumes would only confuse.
  for (size_t n = ends.size();; ++n) {
    std::string stale = volumePath(n);
    if (!fs::exists(stale, ec)) break;
    fs::remove(stale, ec);
  }
  fs::path ext = options.externalFolder.empty() ? folder : fs::path(options.externalFolder);
  if (!c.externalFiles.empty() && !ext.empty()) fs::create_directories(ext, ec);
  for (const auto& file : c.externalFiles) {
    std::string path = (ext / file.first).string();
    WriteWhole(
        path, [&](const std::function<void(const uint8_t*, size_t)>& to) { ReadStored(c, file.second, to); });
    r.externalPaths.push_back(path);
    bytesOut += file.second.size();
  }
  FinishStats(r.stats, ends.size() - 1, bytesOut);
  return r;
}

BuildResult WriteSetupFiles(const InMemorySetup& s, const std::string& setupPath,
                            const std::string& externalFolder) {
  BuildResult r;
  r.stats = s.stats;
  r.warnings = s.warnings;
  r.setupPath = setupPath;
  fs::path out(setupPath);
  std::error_code ec;
  if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
  WriteWhole(setupPath, s.setup);
  std::u16string name16;
  Utf8ToUtf16(out.filename().string(), name16);
  for (size_t i = 0; i < s.volumes.size(); ++i) {
    std::string path = (out.parent_path() / Utf16ToUtf8(F::VolumeFileName(name16, unsigned(i + 1)))).string();
    WriteWhole(path, s.volumes[i]);
    r.volumePaths.push_back(path);
  }
  fs::path ext = externalFolder.empty() ? out.parent_path() : fs::path(externalFolder);
  if (!s.externalFiles.empty() && !ext.empty()) fs::create_directories(ext, ec);
  for (const auto& [name, bytes] : s.externalFiles) {
    std::string path = (ext / name).string();
    WriteWhole(path, bytes);
    r.externalPaths.push_back(path);
  }
  return r;
}

}  // namespace qf::builder
