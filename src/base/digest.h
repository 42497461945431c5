// A 64-bit digest of bytes (FNV-1a): what tells apart a file's first bytes,
// or settings written out as text, from others.  Not for anything a foe
// could choose: it only notices change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vexil {

inline std::uint64_t digest(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace vexil
