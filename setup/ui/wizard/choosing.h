// The arithmetic and text rules of the choosing pages (install folder,
// components, user information), without system calls, so that both trees
// test them: the pictures of the component tree, sizes rounded to clusters,
// megabyte figures, the formats of the figures, the product name that a
// browsed folder gets, and the length of a stored user value.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/varscan.h"
#include "format/bytes.h"
#include "format/components.h"
#include "format/filetable.h"

// Pictures of the component tree (bitmap 158): an empty box, a ticked box, a
// ticked box on grey, and the same three drawn greyed, for components under
// an unticked parent.
enum TreePicture : int {
  PictureUnticked = 0,
  PictureTicked = 1,
  PictureGreyed = 3,  // added to a picture of a component that cannot be changed
};

// The picture of a component: ticked or not, greyed when not enabled.
inline int ComponentPicture(bool chosen, bool enabled) {
  return (chosen ? PictureTicked : PictureUnticked) + (enabled ? 0 : PictureGreyed);
}

// The picture after enabling or disabling the item: greyed pictures lose
// their grey, ungreyed ones gain it; a picture already in that state stays.
inline int PictureWithLook(int picture, bool enable) {
  if (enable) return picture >= PictureGreyed ? picture - PictureGreyed : picture;
  return picture < PictureGreyed ? picture + PictureGreyed : picture;
}

// Bytes rounded up to whole clusters (cluster > 0), saturating.
uint64_t RoundUpToClusters(uint64_t bytes, uint64_t cluster);

// Megabytes, rounded up, saturating at the largest u32.
uint32_t MegabytesUp(uint64_t bytes);

// The bytes the records of table take whose component is index or lies below
// it, each rounded up to clusters; with tickedOnly an unchosen component
// counts with nothing below it (itself included). member is scratch room for
// tree.count flags. Answers 0 for an index not below the count.
uint64_t ComponentBytes(const qf::format::FileTable& table, const qf::format::ComponentTreeRef& tree,
                        uint16_t index, bool tickedOnly, uint64_t cluster, bool* member);

// Writes pattern into out (capacity characters, terminated, cut to fit) with
// its "%d" (or "%u") conversions replaced by values in order, as unsigned
// decimals; "%%" gives "%". A conversion beyond count stays as written.
// Answers the length written.
size_t FormatFigures(char16_t* out, size_t capacity, const char16_t* pattern, const uint32_t* values,
                     size_t count);

// True when text ends with suffix, letters compared in one case (FoldCase).
bool EndsWithIgnoringCase(const char16_t* text, qf::format::Utf16Text suffix);

// The folder a browse gives, in place (capacity characters): a trailing
// backslash removed when the folder is longer than three characters, and,
// when product is not empty and the folder does not already end with it, a
// backslash and the product name appended. Nothing is appended when the
// result would not fit.
void FolderAfterBrowse(char16_t* folder, size_t capacity, qf::format::Utf16Text product);

// Characters of a user value as stored: the field's length, at most 255.
inline size_t StoredUserValueLength(size_t fieldLength) {
  return fieldLength < kUserInfoValueChars ? fieldLength : kUserInfoValueChars;
}
