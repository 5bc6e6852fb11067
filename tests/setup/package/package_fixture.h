// Fixture packages for the package tests, assembled chunk by chunk with the
// format writers so that a test can build exactly the package it needs, also
// a deliberately broken one. Portable: the host tests use the body makers, the
// Windows tests write whole setup files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "format/container_write.h"
#include "format/filetable_write.h"
#include "format/header_write.h"
#include "format/language_write.h"

namespace pkgtest {

using qf::format::Bytes;
using qf::format::ChunkId;

inline uint16_t IdOf(ChunkId id) {
  return uint16_t(id);
}

// A header with a small layout for every page type in `withLayouts` (all 15
// when empty is not asked for).
inline qf::format::SetupHeaderModel HeaderModel(std::vector<int> withLayouts = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                                                                10, 11, 12, 13, 14}) {
  qf::format::SetupHeaderModel m;
  m.wizardWidth = 497;
  m.wizardHeight = 360;
  m.wizardFont.faceName = u"Tahoma";
  m.buttonBarHeight = 46;
  qf::format::PageLayoutModel layout;
  layout.BannerHeight = 58;
  qf::format::ControlRecord text;
  text.Kind = qf::format::ControlKindStatic;
  text.Id = 1000;
  text.Right = 100;
  text.Bottom = 20;
  layout.PageControls = {text};
  for (int type : withLayouts) m.pageLayouts[size_t(type)] = layout;
  return m;
}
inline Bytes Header(uint32_t flags = 0) {
  qf::format::SetupHeaderModel m = HeaderModel();
  m.flags = flags;
  return qf::format::EncodeSetupHeader(m);
}

// Group 7 holds the product caption (7/0), texts "7/i" and the damaged
// notice at 31; every message text names its language.
inline qf::format::LanguageBlockModel LanguageModel(
    const std::u16string& name = u"English", const std::u16string& folder = u"C:\\Program Files\\Fern") {
  qf::format::LanguageBlockModel m;
  m.productName = u"Fern";
  m.languageName = name;
  m.defaultFolder = folder;
  m.pageSequence = {0, 3, 5, 6};
  qf::format::MessageGroupModel general;
  for (int i = 0; i < 37; ++i) general.push_back(u"7/" + std::u16string(1, char16_t(u'A' + i % 26)));
  general[0] = u"Fern Setup (" + name + u")";
  general[13] = u"Cancel the installation?";
  general[15] = u"Setup was cancelled.";
  general[31] = u"The package is damaged (" + name + u")";
  m.messageGroups[7] = general;
  m.messageGroups[8] = qf::format::MessageGroupModel{u"< Back", u"Next >", u"Cancel"};
  return m;
}
inline Bytes Language(const std::u16string& name = u"English",
                      const std::u16string& folder = u"C:\\Program Files\\Fern") {
  return qf::format::EncodeLanguageBlock(LanguageModel(name, folder));
}

inline qf::format::FileRecordModel Record(const std::u16string& name, uint64_t dataOffset = 0,
                                          uint64_t stored = 1) {
  qf::format::FileRecordModel r;
  r.relativeName = name;
  r.dataOffset = dataOffset;
  r.storedSize = stored;
  return r;
}
inline Bytes Table(std::vector<qf::format::FileRecordModel> records = {Record(u"readme.txt")}) {
  qf::format::FileTableModel t;
  t.records = std::move(records);
  return qf::format::EncodeFileTable(t);
}

// Patches the relative name of the first record of an encoded table: the
// writer refuses unsafe names, so a test that needs one changes the bytes.
inline void PatchFirstName(Bytes& table, const std::u16string& sameLengthName) {
  qf::format::FileTable view{table.data(), table.size()};
  qf::format::Utf16Text t = view.First().RelativeName();
  size_t at = size_t(t.bytes - table.data());
  for (size_t i = 0; i < sameLengthName.size() && i < t.length; ++i) {
    table[at + 2 * i] = uint8_t(sameLengthName[i]);
    table[at + 2 * i + 1] = uint8_t(sameLengthName[i] >> 8);
  }
}

inline void PutU32At(Bytes& b, size_t at, uint32_t v) {
  qf::format::PatchU32(b, at, v);
}

// A whole setup file: a stand-in program image (no marker in it), the
// marker, chunks, and the file data area.
struct SetupFile {
  Bytes bytes;

  explicit SetupFile(size_t imageSize = 4096) : bytes(imageSize, 0x5A) {}
  SetupFile& Marker() {
    qf::format::AppendMarker(bytes);
    return *this;
  }
  SetupFile& Chunk(ChunkId id, const Bytes& body) {
    qf::format::AppendChunk(bytes, id, body);
    return *this;
  }
  SetupFile& Compressed(ChunkId id, uint32_t payloadSize, const Bytes& stream) {
    qf::format::AppendCompressedChunk(bytes, id, payloadSize, stream);
    return *this;
  }
  SetupFile& Raw(uint16_t id, uint16_t flags, uint64_t length, const Bytes& body) {
    qf::format::AppendChunkHeader(bytes, id, flags, length);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return *this;
  }
  // The FileDataArea with its data; `announced` replaces the true dataSize.
  SetupFile& Data(const Bytes& data, int64_t announced = -1) {
    qf::format::AppendFileDataArea(bytes, announced < 0 ? data.size() : uint64_t(announced));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  // The usual start: marker, header, one language with a file table.
  SetupFile& Basic(uint32_t headerFlags = 0) {
    return Marker()
        .Chunk(ChunkId::SetupHeader, Header(headerFlags))
        .Chunk(ChunkId::LanguageBlock, Language())
        .Chunk(ChunkId::FileTable, Table());
  }
  size_t size() const { return bytes.size(); }
};

}  // namespace pkgtest
