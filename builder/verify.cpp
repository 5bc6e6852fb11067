// The chunk walk over a built setup, the logical file data stream across its
// volumes, and `qfpack verify`: every record's data is decompressed from
// where the runtime would read it and checked against the record's size and
// checksum, external data files also against their SHA-256 digests.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "builder/build.h"
#include "builder/compress.h"
#include "builder/setup_reader.h"
#include "builder/sha256.h"
#include "builder/text.h"
#include "format/container.h"
#include "format/container_write.h"
#include "format/delta_write.h"
#include "format/digests_write.h"
#include "format/filetable_write.h"

namespace fs = std::filesystem;

namespace qf::builder {
namespace {
namespace F = qf::format;
// Reads a built setup back and reports the damage found. WalkSetup() locates the package marker
// and collects the chunks with their decoded payloads, up to the file data area. DataStream
// presents that area and the numbered volume files beside the setup as one run of bytes, opening a
// volume when a position needs it. Verifier decodes the file tables and digests, rebuilds the
// records' content and compares size and checksum. The walk must come first, since the stream
// starts where it found the data area. Chunk and record faults are gathered as texts; a setup
// without a marker throws BuildError.
constexpr uint64_t kLargestBody = uint64_t(1) << 30;
}  // namespace

FileSource::FileSource(const std::string& path) : in_(path, std::ios::binary) {
  if (!in_) throw BuildError("cannot open '" + path + "'");
  in_.seekg(0, std::ios::end);
  size_ = uint64_t(in_.tellg());
}

bool FileSource::Read(uint64_t off, void* buf, size_t n) {
  // Subtracting from size_ after the first test avoids the sum off + n, which could wrap. With
  // size_ 100 and off 98, n = 4 is refused because 4 > 2.
  if (off > size_ || n > size_ - off) return false;
  if (n == 0) return true;
  // A failed read leaves the stream's error flags set, and read() would then deliver nothing;
  // clearing them lets a later read at a good offset succeed.
  in_.clear();
  in_.seekg(std::streamoff(off));
  in_.read(static_cast<char*>(buf), std::streamsize(n));
  return bool(in_);
}

bool MemorySource::Read(uint64_t off, void* buf, size_t n) {
  if (off > b_.size() || n > b_.size() - off) return false;
  if (n) std::memcpy(buf, b_.data() + off, n);
  return true;
}

// Goes on past a chunk with a bad body and notes the fault in that chunk's error. A fault that
// leaves no next header to go to is put in walkError and ends the loop, with the chunks found so
// far kept.
SetupFile WalkSetup(Source& src, const std::string& name) {
  SetupFile s;
  s.path = name;
  s.fileSize = src.Size();
  if (s.fileSize <= F::kReservedOffset)
    throw BuildError("'" + name + "' holds no setup package (no package marker)");
  size_t n = size_t(std::min<uint64_t>(s.fileSize - F::kReservedOffset, F::kMarkerReadSize));
  ByteVector window(n);
  if (!src.Read(F::kReservedOffset, window.data(), n)) throw BuildError("cannot read '" + name + "'");
  int64_t marker = F::FindMarkerInWindow(window.data(), n);
  if (marker < 0) throw BuildError("'" + name + "' holds no setup package (no package marker)");
  s.markerOffset = uint64_t(marker);
  uint64_t pos = s.markerOffset + F::kMarkerSize;
  int language = -1;
  for (;;) {
    uint8_t h[F::kChunkHeaderSize];
    if (!src.Read(pos, h, sizeof h)) {
      s.walkError =
          "the file ends inside a chunk header at offset " + std::to_string(pos) + " (no FileDataArea chunk)";
      break;
    }
    F::ChunkHeader ch = F::LoadChunkHeader(h);
    // The data area ends the walk and is not added to chunks. Its size comes from the 8-byte field
    // after the chunk header, so ch.length plays no part here.
    if (ch.id == uint16_t(F::ChunkId::FileDataArea)) {
      s.hasDataArea = true;
      s.dataAreaPosition = pos + F::kChunkHeaderSize;
      uint8_t d[8];
      if (!src.Read(s.dataAreaPosition, d, 8)) {
        s.walkError = "the file ends inside the dataSize field of the FileDataArea";
        break;
      }
      s.dataSize = F::LoadU64(d);
      break;
    }
    ChunkEntry c;
    c.id = ch.id;
    c.flags = ch.flags;
    c.headerOffset = pos;
    c.length = ch.length;
    F::ChunkKind kind = F::ChunkKindOf(ch.id);
    // Raised before the chunk gets its language, so the opening chunk carries the new index: the
    // first one gets 0, as do the per-language chunks up to the second, which gets 1.
    if (kind == F::ChunkKind::OpensLanguage) ++language;
    if (kind == F::ChunkKind::OpensLanguage || kind == F::ChunkKind::PerLanguage) {
      c.language = language;
      if (language < 0) c.error = "belongs to a language, but comes before the first LanguageBlock";
    }
    uint64_t bodyAt = pos + F::kChunkHeaderSize;
    // The first test makes the subtraction in the second one valid, so a huge length cannot wrap
    // around. The chunk is still listed, without a payload, but the walk ends because no next
    // header can be found.
    if (ch.length > s.fileSize || bodyAt > s.fileSize - ch.length) {
      s.walkError =
          F::ChunkLabel(ch.id) + " at offset " + std::to_string(pos) + " runs past the end of the file";
      s.chunks.push_back(std::move(c));
      break;
    }
    // A body over 1 GiB is not loaded, but the walk goes on, as its length is known to fit the
    // file.
    if (ch.length > kLargestBody) {
      c.error = "body of " + std::to_string(ch.length) + " bytes is too large";
    } else if (ch.length > 0) {
      ByteVector body(size_t(ch.length));
      if (!src.Read(bodyAt, body.data(), body.size())) {
        c.error = "cannot read the body";
      } else if ((ch.flags & F::ChunkFlags::Compressed) &&
                 ch.id != uint16_t(F::ChunkId::SinglePageSettings)) {
        if (body.size() < F::kCompressedBodyPrefix + 1) {
          c.error = "compressed body too short for its size field and method byte";
        } else {
          uint32_t announced = F::LoadU32(body.data());
          try {
            c.payload = DecodeStream(body.data() + 4, body.size() - 4);
            if (c.payload.size() > announced)
              c.error = "decompresses to " + std::to_string(c.payload.size()) + " bytes, more than the " +
                        std::to_string(announced) + " it announces";
          } catch (const BuildError& e) {
            c.error = std::string("does not decompress: ") + e.what();
          }
        }
      } else {
        // Kept as stored: either the flag is not set, or the chunk is SinglePageSettings, whose
        // body is passed on undecoded even with the flag.
        c.payload = std::move(body);
      }
    }
    s.chunks.push_back(std::move(c));
    // Uses ch because c has been moved from. The position grows by at least the header size, even
    // for an empty body, so the loop comes to an end.
    pos = bodyAt + ch.length;
  }
  if (language + 1 > int(F::kMaxLanguages))
    s.walkError += (s.walkError.empty() ? "" : "; ") + std::string("more than 16 languages");
  return s;
}

// Volume 0 is the data area inside the setup itself; its bytes start after the size field and its
// base in the stream is 0. With no data area, or a cut one, ended_ keeps OpenNext() from looking
// for further volumes.
DataStream::DataStream(Source& setup, const SetupFile& info, const std::string& setupPath)
    : setupPath_(setupPath) {
  Volume v{&setup, nullptr, info.dataAreaPosition + F::kDataSizeFieldSize, 0, info.dataSize};
  uint64_t available = setup.Size() > v.fileOffset ? setup.Size() - v.fileOffset : 0;
  if (!info.hasDataArea) {
    v.size = 0;
    ended_ = true;
  } else if (available < v.size) {
    problems_.push_back("'" + setupPath + "' is cut short: its data area announces " +
                        std::to_string(info.dataSize) + " bytes, " + std::to_string(available) +
                        " are there");
    v.size = available;
    ended_ = true;  // the runtime refuses it; later volumes cannot be reached
  }
  volumes_.push_back(std::move(v));
}

// Appends the next volume, or notes a problem and sets ended_. The flag makes the failure final,
// so a missing volume is noted once however often Reach() asks again.
bool DataStream::OpenNext() {
  if (ended_) return false;
  fs::path setup(setupPath_);
  std::u16string name16;
  Utf8ToUtf16(setup.filename().string(), name16);
  unsigned n = unsigned(volumes_.size());
  fs::path path = setup.parent_path() / Utf16ToUtf8(F::VolumeFileName(name16, n));
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    problems_.push_back("volume '" + path.string() + "' is missing");
    ended_ = true;
    return false;
  }
  auto src = std::make_unique<FileSource>(path.string());
  uint8_t d[8];
  if (!src->Read(0, d, 8)) {
    problems_.push_back("volume '" + path.string() + "' is too short for its size field");
    ended_ = true;
    return false;
  }
  uint64_t size = F::LoadU64(d);
  uint64_t available = src->Size() - 8;
  const Volume& last = volumes_.back();
  // Braced initialisers are evaluated from left to right, so src.get() is taken before src is
  // moved from. The new base is where the last volume ends: after one with base 100 and size 50 it
  // is 150.
  Volume v{src.get(), std::move(src), 8, last.base + last.size, size};
  if (available < size) {
    problems_.push_back("volume '" + path.string() + "' is cut short: it announces " + std::to_string(size) +
                        " bytes, " + std::to_string(available) + " are there");
    v.size = available;
    ended_ = true;
  }
  volumes_.push_back(std::move(v));
  return true;
}

// Opens volumes until the stream covers wanted and answers the end reached, which may be less.
// last is fetched anew in each round because adding to volumes_ can invalidate the reference.
uint64_t DataStream::Reach(uint64_t wanted) {
  for (;;) {
    const Volume& last = volumes_.back();
    uint64_t end = last.base + last.size;
    if (end >= wanted || !OpenNext()) return end;
  }
}

// Copies a range that may span volumes, and fails when the stream cannot be extended that far.
// With volumes of 100 and 50 bytes, reading 30 at position 90 takes 10 from the first and 20 from
// the start of the second.
bool DataStream::Read(uint64_t pos, void* buf, size_t n) {
  if (Reach(pos + n) < pos + n) return false;
  uint8_t* out = static_cast<uint8_t*>(buf);
  for (const Volume& v : volumes_) {
    if (n == 0) break;
    // Passes over volumes that end at or before pos, empty ones included. The rest lie in stream
    // order without gaps, so pos - v.base cannot wrap.
    if (pos >= v.base + v.size) continue;
    uint64_t inVolume = pos - v.base;
    size_t take = size_t(std::min<uint64_t>(n, v.size - inVolume));
    if (!v.src->Read(v.fileOffset + inVolume, out, take)) return false;
    out += take;
    pos += take;
    n -= take;
  }
  return n == 0;
}

namespace {

struct Outcome {
  bool ok = false;
  std::string error;
  uint64_t size = 0;
  uint32_t checksum = 0;
  ByteVector content;  // kept for records that are delta bases
};

// Holds the state of one verification. Run() fills tables_ and digests_ before it checks records,
// since Check() and StoredBytes() look up bases and digests there.
class Verifier {
 public:
  Verifier(const std::string& path, const std::string& externalFolder)
      : path_(path), src_(path), info_(WalkSetup(src_, path)), data_(src_, info_, path) {
    external_ = externalFolder.empty() ? fs::path(path).parent_path() : fs::path(externalFolder);
  }

  VerifyReport Run();

 private:
  std::string Label(size_t lang, size_t index) const {
    const auto& r = tables_[lang].records[index];
    return "'" + Utf16ToUtf8(r.relativeName) + "' (language " + std::to_string(lang) + ", record " +
           std::to_string(index) + ")";
  }
  // The stored bytes of a record: from the data stream or its external file.
  bool StoredBytes(const F::FileRecordModel& r, ByteVector& out, std::string& why);
  // A file the setup copies from its own folder, by its relative name.
  fs::path BesideSetup(const std::u16string& relativeName) const {
    std::string rel = Utf16ToUtf8(relativeName);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    return fs::path(path_).parent_path() / rel;
  }
  ByteVector ReadBesideSetup(const std::u16string& relativeName) const {
    FileSource f(BesideSetup(relativeName).string());
    ByteVector out(size_t(f.Size()));
    if (!f.Read(0, out.data(), out.size())) throw BuildError("cannot read its delta base beside the setup");
    return out;
  }
  Outcome Check(size_t lang, size_t index, int depth);

  // The order of these members matters: they are initialised as declared, info_ is read through
  // src_, and data_ is built from both.
  std::string path_;
  FileSource src_;
  SetupFile info_;
  DataStream data_;
  fs::path external_;
  std::vector<F::FileTableModel> tables_;
  std::map<uint64_t, Sha256Digest> digests_;
  // Keyed by what is read: offset, stored size, external and delta bits, and the base's offset and
  // size. Records that share data can then share one decoding.
  std::map<std::tuple<uint64_t, uint64_t, int, uint64_t, uint64_t>, Outcome> cache_;
  VerifyReport report_;
};

bool Verifier::StoredBytes(const F::FileRecordModel& r, ByteVector& out, std::string& why) {
  // The limit is 4 GiB and is tested before a buffer is sized from the record.
  if (r.storedSize > kLargestBody * 4) {
    why = "stored size " + std::to_string(r.storedSize) + " is implausible";
    return false;
  }
  if (r.fileFlags & F::FileFlags::ExternalData) {
    std::string name = ExternalDataFileName(r.dataOffset);
    fs::path p = external_ / name;
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) {
      why = "external data file '" + p.string() + "' is missing";
      return false;
    }
    FileSource f(p.string());
    out.resize(size_t(f.Size()));
    if (!f.Read(0, out.data(), out.size())) {
      why = "cannot read external data file '" + p.string() + "'";
      return false;
    }
    report_.externalFiles++;
    if (out.size() != r.storedSize) {
      why = "external data file '" + name + "' has " + std::to_string(out.size()) +
            " bytes, the record says " + std::to_string(r.storedSize);
      return false;
    }
    auto d = digests_.find(r.dataOffset);
    if (d == digests_.end()) {
      why = "external data file '" + name + "' has no SHA-256 digest in the package";
      return false;
    }
    if (ComputeSha256(out.data(), out.size()) != d->second) {
      why = "external data file '" + name + "' does not match its SHA-256 digest";
      return false;
    }
    return true;
  }
  out.resize(size_t(r.storedSize));
  if (!data_.Read(r.dataOffset, out.data(), out.size())) {
    why = "its data (offset " + std::to_string(r.dataOffset) + ", " + std::to_string(r.storedSize) +
          " bytes) runs past the end of the file data that could be read";
    return false;
  }
  return true;
}

// Rebuilds one record's content and computes its size and checksum; a delta gets its base through
// a second call with depth 1. Failures come back in the outcome's error and are cached like
// successes. Comparing with the record's own size and checksum is left to Run(), as records that
// share a cached outcome may state different values.
Outcome Verifier::Check(size_t lang, size_t index, int depth) {
  const F::FileRecordModel& r = tables_[lang].records[index];
  bool delta = r.kindBits & F::RecordKind::Delta;
  // The base is part of the key because the same delta bytes give other content on another base. A
  // base that does not exist leaves zeros here and is refused further down.
  uint64_t baseOffset = 0, baseSize = 0;
  if (delta && r.baseTable < tables_.size() && r.baseRecord < tables_[r.baseTable].records.size()) {
    baseOffset = tables_[r.baseTable].records[r.baseRecord].dataOffset;
    baseSize = tables_[r.baseTable].records[r.baseRecord].storedSize;
  }
  // For external data dataOffset forms a file name, not a stream position, so the value 2 keeps
  // offset 4096 in the stream apart from external file 4096. An external delta gets 3.
  auto key = std::make_tuple(r.dataOffset, r.storedSize,
                             int(r.fileFlags & F::FileFlags::ExternalData ? 2 : 0) | (delta ? 1 : 0),
                             baseOffset, baseSize);
  // A base copied from the setup's folder is found by the delta file's own
  // name, which the key does not hold.
  bool baseBeside = delta && r.baseTable < tables_.size() &&
                    r.baseRecord < tables_[r.baseTable].records.size() &&
                    (tables_[r.baseTable].records[r.baseRecord].fileFlags & F::FileFlags::FromSourceFolder);
  auto cached = baseBeside ? cache_.end() : cache_.find(key);
  if (cached != cache_.end()) return cached->second;
  Outcome o;
  ByteVector stored;
  if (!StoredBytes(r, stored, o.error)) return cache_[key] = o;
  report_.streams++;
  try {
    if (delta) {
      // Allows one level: a delta that names itself, or two that name each other, end here instead
      // of recursing without end.
      if (depth > 0) throw BuildError("its delta base is itself a delta");
      if (r.baseTable >= tables_.size() || r.baseRecord >= tables_[r.baseTable].records.size())
        throw BuildError("its delta base (language " + std::to_string(r.baseTable) + ", record " +
                         std::to_string(r.baseRecord) + ") does not exist");
      Outcome base;
      if (tables_[r.baseTable].records[r.baseRecord].fileFlags & F::FileFlags::FromSourceFolder) {
        // The setup copies such a base from its own folder under the delta
        // file's name; Run() skips the record when that file is not there.
        base.content = ReadBesideSetup(r.relativeName);
        base.ok = true;
      } else {
        base = Check(r.baseTable, r.baseRecord, depth + 1);
      }
      if (!base.ok) throw BuildError("its delta base " + Label(r.baseTable, r.baseRecord) + " is damaged");
      // The stored data are two delta blocks back to back, and DecodeDeltaBlock() moves pos past
      // the one it read. After both, pos must be exactly at the end.
      size_t pos = 0;
      std::span<const uint8_t> all(stored.data(), stored.size());
      ByteVector streams[2];
      for (int b = 0; b < 2; ++b) {
        F::DeltaBlockModel m = F::DecodeDeltaBlock(all, &pos);
        streams[b] = m.compressed ? DecodeStream(m.data.data(), m.data.size()) : m.data;
        if (streams[b].size() != m.size) throw BuildError("a delta block decompresses to the wrong size");
      }
      if (pos != stored.size()) throw BuildError("bytes after the delta blocks");
      o.content = F::ApplyDeltaToBytes(base.content, streams[0], streams[1]);
    } else {
      o.content = DecodeStream(stored.data(), stored.size());
    }
    o.size = o.content.size();
    o.checksum = ContentChecksum(o.content.data(), o.content.size());
    o.ok = true;
  } catch (const std::exception& e) {
    o.error = std::string("its data is damaged: ") + e.what();
  }
  if (depth == 0 && !delta) {
    // Keep the content only while another record may need it as a base.
    bool isBase = false;
    for (const auto& t : tables_)
      for (const auto& x : t.records)
        if ((x.kindBits & F::RecordKind::Delta) && x.baseTable == lang && x.baseRecord == index)
          isBase = true;
    if (!isBase) o.content.clear();
  }
  return cache_[key] = o;
}

VerifyReport Verifier::Run() {
  // Every body must pass its decoder, as the runtime validates it at load;
  // inspect decodes them all and names what it cannot decode.
  std::vector<std::string> errors;
  InspectSetup(info_, &errors);
  for (auto& e : errors) report_.damaged.push_back(e);
  if (!info_.hasDataArea && info_.walkError.empty())
    report_.damaged.push_back("package: no FileDataArea chunk");
  for (const ChunkEntry& c : info_.chunks) {
    if (!c.error.empty()) continue;
    std::span<const uint8_t> sp(c.payload.data(), c.payload.size());
    try {
      if (c.id == uint16_t(F::ChunkId::FileTable) && c.language >= 0) {
        // Growing the list before decoding leaves an empty table when one is missing or does not
        // decode, so the language number stays the index and base lookups there fail their range
        // test.
        if (tables_.size() < size_t(c.language) + 1) tables_.resize(size_t(c.language) + 1);
        tables_[size_t(c.language)] = F::DecodeFileTable(sp);
      } else if (c.id == uint16_t(F::ChunkId::DataFileDigests)) {
        for (const auto& d : F::DecodeDataFileDigests(sp).files) {
          Sha256Digest dg;
          std::copy(d.digest.begin(), d.digest.end(), dg.begin());
          digests_[d.dataOffset] = dg;
        }
      }
    } catch (const std::exception&) {
      // Already named by the decoders above.
    }
  }

  // Everything the records need of the data stream.
  uint64_t needed = 0;
  for (const auto& t : tables_)
    for (const auto& r : t.records)
      if (!(r.fileFlags & (F::FileFlags::ExternalData | F::FileFlags::FolderRecord |
                           F::FileFlags::SourceFile | F::FileFlags::FromSourceFolder)))
        needed = std::max(needed, r.dataOffset + r.storedSize);
  // Volumes are opened on demand, so this call is what brings missing or short ones into
  // problems() before the loop below copies them to the report.
  data_.Reach(needed);
  for (const auto& p : data_.problems()) report_.damaged.push_back(p);

  for (size_t l = 0; l < tables_.size(); ++l) {
    for (size_t i = 0; i < tables_[l].records.size(); ++i) {
      const auto& r = tables_[l].records[i];
      if (r.fileFlags &
          (F::FileFlags::FolderRecord | F::FileFlags::SourceFile | F::FileFlags::FromSourceFolder))
        continue;
      if ((r.kindBits & F::RecordKind::Delta) && r.baseTable < tables_.size() &&
          r.baseRecord < tables_[r.baseTable].records.size() &&
          (tables_[r.baseTable].records[r.baseRecord].fileFlags & F::FileFlags::FromSourceFolder)) {
        // Its base is copied from the setup's folder: checked when the file is there.
        std::error_code ec;
        // An absent file is not damage: the record is skipped before it is counted, as there is
        // nothing to rebuild it from.
        if (!fs::is_regular_file(BesideSetup(r.relativeName), ec)) continue;
      }
      report_.records++;
      Outcome o = Check(l, i, 0);
      // Gives at most one finding per record. Size is tested before checksum, since it says more
      // about what went wrong when both differ.
      if (!o.ok) {
        report_.damaged.push_back(Label(l, i) + ": " + o.error);
      } else if (o.size != r.size) {
        report_.damaged.push_back(Label(l, i) + ": its data gives " + std::to_string(o.size) +
                                  " bytes, the record says " + std::to_string(r.size));
      } else if (o.checksum != r.checksum) {
        report_.damaged.push_back(Label(l, i) + ": checksum " + Hex(o.checksum, 8) +
                                  " does not match the record's " + Hex(r.checksum, 8));
      }
    }
  }
  report_.volumes = data_.volumesRead();
  // The same item can be reached from several languages; name it once.
  std::vector<std::string> unique;
  for (auto& d : report_.damaged)
    if (std::find(unique.begin(), unique.end(), d) == unique.end()) unique.push_back(d);
  report_.damaged = unique;
  return report_;
}

}  // namespace

// BuildError leaves this call when the setup cannot be opened or has no marker; that happens in
// the constructor, before a record is checked.
VerifyReport VerifySetup(const std::string& path, const std::string& externalFolder) {
  Verifier v(path, externalFolder);
  return v.Run();
}

}  // namespace qf::builder
