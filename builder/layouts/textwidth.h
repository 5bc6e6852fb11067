// How wide a one-line text comes out in the wizard's font, estimated without
// a font at hand: the builder runs on machines that have neither Segoe UI nor
// Tahoma, yet the default button bar sizes its buttons by their captions.
// The estimate takes Tahoma's advance widths and adds a twentieth for faces
// that run a little wider (Segoe UI at the same height does, by a few per
// cent in some letters).
#pragma once
#include <cstdint>
#include <string>

namespace qf::builder {

// Pixels of text in a regular face of character height fontHeight pixels
// (the absolute value of a LOGFONT height; 12 is 9 points at 96 dots per
// inch). An "&" that marks an access key takes no room; "&&" shows one "&".
int32_t EstimateTextWidth(const std::u16string& text, int32_t fontHeight = 12);

}  // namespace qf::builder
