#pragma once
// A directory entry's name held inside the entry (at most 31 UTF-16 units, as on disk), so a
// directory of a quarter of a million entries is made without an allocation per long name.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace Cfb {

class EntryName {
public:
    static constexpr size_t kMax = 31;
    EntryName() = default;
    EntryName(const char16_t* s) { assign(s, std::char_traits<char16_t>::length(s)); }
    EntryName(std::u16string_view s) { assign(s.data(), s.size()); }
    EntryName& operator=(std::u16string_view s) {
        assign(s.data(), s.size());
        return *this;
    }
    EntryName& operator=(const std::u16string& s) { return *this = std::u16string_view(s); }
    EntryName& operator=(const char16_t* s) { return *this = std::u16string_view(s); }
    // Longer names are cut to kMax; callers check names before they are stored.
    void assign(const char16_t* s, size_t n) {
        len_ = uint8_t(std::min(n, kMax));
        std::copy(s, s + len_, chars_);
    }
    void clear() { len_ = 0; }
    size_t size() const { return len_; }
    bool empty() const { return len_ == 0; }
    char16_t operator[](size_t i) const { return chars_[i]; }
    const char16_t* data() const { return chars_; }
    operator std::u16string_view() const { return {chars_, len_}; }
    operator std::u16string() const { return {chars_, len_}; }

private:
    char16_t chars_[kMax] = {};
    uint8_t len_ = 0;
};

} // namespace Cfb
