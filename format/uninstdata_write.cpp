// Encoders and decoders of the chunks that qfuninst.exe understands.
#include "format/uninstdata_write.h"

#include <string>

namespace qf::format {

namespace {

std::u16string ToU16(const LogStringView& s) {
  std::u16string out;
  for (size_t i = 0; i < s.length; ++i) out.push_back(s.At(i));
  return out;
}

// Turns a reader's fault into an exception; the offset counts from the start of the chunk body,
// not of the file.
void Check(const Validation& v, const char* what) {
  if (!v.ok()) throw FormatError(std::string(what) + ": " + v.fault + " (at byte " + std::to_string(v.at) + ")");
}

}  // namespace

LogChunkModel EncodeUninstallerTexts(const std::vector<std::u16string>& texts) {
  LogChunkModel c;
  c.id = UninstallerTextsId;
  PutU32(c.body, uint32_t(texts.size()));
  for (const std::u16string& t : texts) PutLogString(c.body, t, "uninstaller texts");
  return c;
}

std::vector<std::u16string> DecodeUninstallerTexts(const LogChunkModel& chunk) {
  std::vector<std::u16string> out;
  LogStringView s;
  // This first call checks the whole body. LoadU32 below can therefore count on four bytes being
  // there, and the calls in the loop need no check of their own.
  Check(ReadUninstallerText(chunk.body.data(), chunk.body.size(), 0, s), "uninstaller texts");
  uint32_t count = LoadU32(chunk.body.data());
  for (uint32_t i = 0; i < count; ++i) {
    ReadUninstallerText(chunk.body.data(), chunk.body.size(), i, s);
    out.push_back(ToU16(s));
  }
  return out;
}

LogChunkModel EncodeRemoveRegistry(const RemoveRegistryModel& m) {
  LogChunkModel c;
  // The id alone tells the reader whether a value name follows. With m.value false, a valueName
  // set in the model is not written and decodes as empty.
  c.id = m.value ? RemoveRegistryValueId : RemoveRegistryKeyId;
  PutU32(c.body, m.root);
  PutLogString(c.body, m.key, "registry removal item");
  if (m.value) PutLogString(c.body, m.valueName, "registry removal item");
  RemoveRegistryView check;
  // Reads the finished body back with ReadRemoveRegistry, so an unknown root or a one-level key
  // such as "Software" throws here instead of ending up in a chunk.
  Check(ReadRemoveRegistry(c.id, c.body.data(), c.body.size(), check), "registry removal item");
  return c;
}

LogChunkModel EncodeRemoveFiles(const RemoveFilesModel& m) {
  LogChunkModel c;
  c.id = RemoveFilesId;
  PutLogString(c.body, m.folder, "file removal item");
  PutLogString(c.body, m.mask, "file removal item");
  RemoveFilesView check;
  // The same read-back for files: an empty folder or mask, a ".." level or a mask with a separator
  // throws FormatError.
  Check(ReadRemoveFiles(c.body.data(), c.body.size(), check), "file removal item");
  return c;
}

RemovalItemModel DecodeRemovalItem(const LogChunkModel& chunk) {
  RemovalItemModel out;
  if (chunk.id == RemoveRegistryKeyId || chunk.id == RemoveRegistryValueId) {
    RemoveRegistryView v;
    Check(ReadRemoveRegistry(chunk.id, chunk.body.data(), chunk.body.size(), v), "registry removal item");
    RemoveRegistryModel m;
    m.root = v.root;
    m.key = ToU16(v.key);
    m.value = chunk.id == RemoveRegistryValueId;
    // Empty for a whole-key item, because the reader resets its view and fills the name only for
    // RemoveRegistryValueId.
    m.valueName = ToU16(v.valueName);
    out.registry = m;
  } else if (chunk.id == RemoveFilesId) {
    RemoveFilesView v;
    Check(ReadRemoveFiles(chunk.body.data(), chunk.body.size(), v), "file removal item");
    out.files = RemoveFilesModel{ToU16(v.folder), ToU16(v.mask)};
  }
  return out;
}

}  // namespace qf::format
