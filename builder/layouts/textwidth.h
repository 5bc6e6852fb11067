// How wide a one-line text comes out in the wizard's font, estimated without
// a font at hand: the builder runs on machines that have neither Segoe UI nor
// Tahoma, yet the default button bar sizes its buttons by their captions.
// The estimate takes Tahoma's advance widths and adds a tenth: at 9 points
// the hinted letters come out wider than their outlines (Tahoma's
// "Installieren" is 58.7 pixels by its outlines and drawn 63 wide under
// Wine), and Segoe UI runs a few per cent wider in some letters.
#pragma once
#include <cstdint>
#include <string>

namespace qf::builder {

// Pixels of text in a regular face of character height fontHeight pixels
// (the absolute value of a LOGFONT height; 12 is 9 points at 96 dots per
// inch). An "&" that marks an access key takes no room; "&&" shows one "&".
int32_t EstimateTextWidth(const std::u16string& text, int32_t fontHeight = 12);

}  // namespace qf::builder
