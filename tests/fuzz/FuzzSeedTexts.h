#pragma once
// What the text readers' seed writers share: each named text written whole into the seed folder.
#include <cstddef>
#include <cstdio>
#include <string>

namespace FuzzSeed {

// Writes each {name, text} as folder/name: 0, or 1 when a file cannot be made.
template <std::size_t N>
int WriteTexts(const char* folder, const char* const (&files)[N][2]) {
    for (const auto& f : files) {
        FILE* out = std::fopen((std::string(folder) + "/" + f[0]).c_str(), "wb");
        if (!out) return 1;
        std::fputs(f[1], out);
        std::fclose(out);
    }
    return 0;
}

} // namespace FuzzSeed
