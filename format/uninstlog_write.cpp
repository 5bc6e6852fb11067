// Encoders and decoders of the uninstaller file's data stream, the
// UninstallData body and the UninstallLog.
#include "format/uninstlog_write.h"

#include <string>

namespace qf::format {

namespace {

// Writes 2 + 2 + 8 = 12 bytes in the field order that ReadLogSectionHeader expects.
void PutHeader(Bytes& b, uint16_t id, uint16_t flags, uint64_t length) {
  PutU16(b, id);
  PutU16(b, flags);
  PutU64(b, length);
}

// Must list the same ids as IsLogId in uninstlog.cpp, or chunks written here would be refused or
// misread there.
bool Reserved(uint16_t id) {
  return id == LogFileSectionId || id == LogShortcutSectionId || id == LogEndId;
}

void PutChunks(Bytes& b, const std::vector<LogChunkModel>& chunks, const char* what) {
  for (const LogChunkModel& c : chunks) {
    // ParseUninstallLog finds sections by id alone, so a chunk with one of these ids would pass
    // for a new group, a shortcut section or the end of the log.
    if (Reserved(c.id))
      throw FormatError(std::string(what) + ": chunk id " + std::to_string(c.id) +
                        " is reserved for the log");
    PutHeader(b, c.id, c.flags, c.body.size());
    PutBytes(b, c.body);
  }
}


std::u16string ToString(const LogStringView& s) {
  std::u16string out;
  for (size_t i = 0; i < s.length; ++i) out.push_back(s.At(i));
  return out;
}

// The chunks of a range already checked by ParseUninstallLog or ValidateUninstallData.
std::vector<LogChunkModel> ReadChunks(ByteView range) {
  std::vector<LogChunkModel> out;
  ByteView v(range.data, range.size);
  ChunkHeader h;
  while (v.Remaining() && ReadLogSectionHeader(v, h)) {
    const uint8_t* p = v.Bytes(size_t(h.length));
    if (!p) break;
    // Copies the body, so the model does not depend on the buffer it was read from. Flags are kept
    // as stored and the body is not interpreted.
    out.push_back({h.id, h.flags, Bytes(p, p + h.length)});
  }
  return out;
}

// Fault offsets count from the start of the tail; adding imageEnd makes them file offsets. With an
// image of 4096 bytes, a fault at 24 is reported as byte 4120.
[[noreturn]] void Fail(const Validation& v, size_t imageEnd) {
  throw FormatError(std::string(v.fault) + " (at byte " + std::to_string(imageEnd + v.at) + " of the file)");
}

}  // namespace

void PutLogString(Bytes& b, const std::u16string& s, const char* what) {
  // The length prefix is a u16. The limit counts UTF-16 code units, so a surrogate pair takes two
  // of the 65535.
  if (s.size() > 0xFFFF) throw FormatError(std::string(what) + ": a text longer than 65535 characters");
  PutU16(b, uint16_t(s.size()));
  for (char16_t c : s) PutU16(b, uint16_t(c));
}

Bytes EncodeUninstallerData(const std::vector<LogChunkModel>& chunks) {
  Bytes b;
  PutChunks(b, chunks, "uninstaller data");
  PutHeader(b, LogEndId, 0, 0);
  return b;
}

std::vector<LogChunkModel> DecodeUninstallerData(std::span<const uint8_t> stream) {
  UninstallLogView view;
  Validation v = ParseUninstallLog(stream.data(), stream.size(), view);
  if (!v.ok())
    throw FormatError("uninstaller data: " + std::string(v.fault) + " (at byte " + std::to_string(v.at) +
                      ")");
  // ParseUninstallLog also accepts a stream that continues into section groups, so a valid log has
  // to be turned away separately here.
  if (view.groupCount != 0)
    throw FormatError("uninstaller data: holds an uninstall log (at byte " + std::to_string(view.firstGroup) +
                      ")");
  return ReadChunks(view.uninstallerData);
}

Bytes EncodeUninstallData(const std::vector<LogChunkModel>& chunks) {
  Bytes b;
  // No end header follows: these chunks are copied into a log group, where a LogEndId header would
  // end the whole log.
  PutChunks(b, chunks, "uninstall data");
  return b;
}

std::vector<LogChunkModel> DecodeUninstallData(std::span<const uint8_t> body) {
  Validation v = ValidateUninstallData(body.data(), body.size());
  if (!v.ok()) throw FormatError(std::string(v.fault) + " (at byte " + std::to_string(v.at) + ")");
  return ReadChunks(ByteView(body.data(), body.size()));
}

Bytes EncodeUninstallLog(const UninstallLogModel& log) {
  // Without groups the stream ends in its own end header, whose flags must be 0, so there is no
  // place for the completed mark.
  if (log.completed && log.groups.empty()) throw FormatError("uninstall log: completed without any group");
  Bytes b = EncodeUninstallerData(log.uninstallerData);
  if (log.groups.empty()) return b;
  // For one chunk with an 8-byte body, b shrinks from 32 to 20 bytes and the first file section
  // header starts at offset 20.
  b.resize(b.size() - kChunkHeaderSize);  // the first file section goes over the end header
  for (const LogGroupModel& g : log.groups) {
    // Built apart from b because the section header in front needs the finished length. A group
    // without files still gets a section with count 0, since the file section is what starts a
    // group.
    Bytes files;
    PutU32(files, uint32_t(g.files.size()));
    for (const LogFileEntryModel& f : g.files) {
      PutLogString(files, f.folder, "uninstall log");
      PutLogString(files, f.name, "uninstall log");
      PutU8(files, f.flags);
    }
    PutHeader(b, LogFileSectionId, 0, files.size());
    PutBytes(b, files);
    if (!g.hasShortcutSection && !g.shortcuts.empty())
      throw FormatError("uninstall log: shortcut entries without a shortcut section");
    // An empty section is written too, with count 0, so that decoding can tell it from an absent
    // one.
    if (g.hasShortcutSection) {
      Bytes s;
      PutU32(s, uint32_t(g.shortcuts.size()));
      for (const LogShortcutEntryModel& e : g.shortcuts) {
        PutU8(s, e.depth);
        PutLogString(s, e.folder, "uninstall log");
        PutLogString(s, e.actualFolder, "uninstall log");
        PutLogString(s, e.name, "uninstall log");
      }
      // Has to come directly behind the file section; ParseUninstallLog reports MisplacedShortcuts
      // once another chunk stands between them.
      PutHeader(b, LogShortcutSectionId, 0, s.size());
      PutBytes(b, s);
    }
    PutChunks(b, g.uninstallData, "uninstall data");
  }
  // Written once, behind the last group. Without it the log simply stops there, which
  // ParseUninstallLog accepts with completed false.
  if (log.completed) PutHeader(b, LogEndId, ChunkFlags::LogComplete, 0);
  return b;
}

namespace {

UninstallLogModel DecodeTail(std::span<const uint8_t> tail, size_t imageEnd) {
  UninstallLogView view;
  // Everything below relies on this check: the entry loops and ReadChunks report no errors, they
  // just stop early.
  Validation v = ParseUninstallLog(tail.data(), tail.size(), view);
  if (!v.ok()) Fail(v, imageEnd);
  UninstallLogModel m;
  m.uninstallerData = ReadChunks(view.uninstallerData);
  m.completed = view.completed;
  // With no group logged, firstGroup is the tail size, so NextLogGroup finds no header and the
  // loop does not run.
  size_t cursor = view.firstGroup;
  LogGroupView g;
  while (NextLogGroup(view, cursor, g)) {
    LogGroupModel gm;
    LogSectionReader files(g.files);
    LogFileEntryView f;
    while (files.Next(f)) gm.files.push_back({ToString(f.folder), ToString(f.name), f.flags});
    gm.hasShortcutSection = g.hasShortcuts;
    if (g.hasShortcuts) {
      LogSectionReader shortcuts(g.shortcuts);
      LogShortcutEntryView s;
      while (shortcuts.Next(s))
        gm.shortcuts.push_back({s.depth, ToString(s.folder), ToString(s.actualFolder), ToString(s.name)});
    }
    gm.uninstallData = ReadChunks(g.uninstallData);
    m.groups.push_back(std::move(gm));
  }
  return m;
}

}  // namespace

UninstallLogModel DecodeUninstallLog(std::span<const uint8_t> tail) {
  // The position of the image is unknown here, so reported offsets count from the start of the
  // tail.
  return DecodeTail(tail, 0);
}

UninstallLogModel DecodeUninstallerFile(std::span<const uint8_t> file) {
  size_t end = 0;
  if (!UninstallerImageEnd(file.data(), file.size(), end)) throw FormatError(LogFault::NotAnImage);
  // UninstallerImageEnd refuses an end beyond the file size, so subspan stays in range. An image
  // with nothing behind it gives an empty tail, which fails with NoEndHeader.
  return DecodeTail(file.subspan(end), end);
}

}  // namespace qf::format
