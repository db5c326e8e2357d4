#pragma once
// What the fuzz targets' seed writers share: a stream written whole into a compound-file
// storage, and a string in the files' encoding (a 32-bit length, then UTF-16 code units). A
// failed write ends the seed writer.
#include "CfbFile.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace FuzzSeed {

inline void Put(Cfb::Storage& s, const char16_t* name, const void* p, size_t n) {
    Cfb::Stream st;
    if (!s.CreateStream(name, st) || !st.Write(0, p, n)) std::exit(1);
}

inline void PutText(Cfb::Storage& s, const char16_t* name, const std::u16string& text) {
    std::vector<uint8_t> b(4 + text.size() * 2);
    const int32_t n = static_cast<int32_t>(text.size());
    std::memcpy(b.data(), &n, 4);
    std::memcpy(b.data() + 4, text.data(), text.size() * 2);
    Put(s, name, b.data(), b.size());
}

} // namespace FuzzSeed
