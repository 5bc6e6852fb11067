// Text helpers of the builder: UTF-8 project texts to the UTF-16 of the
// package and back, and small formatting helpers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qf::builder {

// Strict UTF-8 to UTF-16; answers false for malformed input.
bool Utf8ToUtf16(const std::string& in, std::u16string& out);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& in);

std::string Hex(uint64_t v, int digits = 0);  // "0x1435"
std::string ToLowerAscii(std::string s);
bool EqualsIgnoreCase(const std::string& a, const std::string& b);
// Splits at every occurrence of sep.
std::vector<std::string> Split(const std::string& s, char sep);

}  // namespace qf::builder
