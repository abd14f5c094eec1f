// UTS #46 ToASCII through ICU (uidna_openUTS46 / uidna_nameToASCII).
#include <unicode/uidna.h>
#include <unicode/uversion.h>

#include <array>
#include <climits>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "url/idna.h"

namespace url::detail {
namespace {

struct UidnaClose {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// ICU documents a UIDNA as immutable once opened, so all threads share this one.
const UIDNA* uts46() {
    static const std::unique_ptr<UIDNA, UidnaClose> instance = [] {
        // CheckBidi and CheckJoiners on; Transitional_Processing off in both directions.
        // UseSTD3ASCIIRules stays off: the caller checks forbidden domain code points instead.
        constexpr uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                     UIDNA_NONTRANSITIONAL_TO_ASCII |
                                     UIDNA_NONTRANSITIONAL_TO_UNICODE;
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna = uidna_openUTS46(options, &status);
        // Only missing ICU data fails here; every non-ASCII domain then fails to parse.
        if (U_FAILURE(status)) idna = nullptr;
        return std::unique_ptr<UIDNA, UidnaClose>(idna);
    }();
    return instance.get();
}

// ICU always runs the checks that the URL Standard turns off; their error bits are dropped.
constexpr uint32_t kIgnoredErrors =
    // VerifyDnsLength=false
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    // CheckHyphens=false
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

#if U_ICU_VERSION_MAJOR_NUM < 74
// UTS #46 for Unicode 15.1 dropped the exceptions it had kept for IDNA2003 and maps U+1E9E to
// U+00DF instead of "ss"; ICU's own table follows from ICU 74 on. For older ICU these are the
// code points whose status moved from disallowed (or, for U+1E9E, from another mapping) to
// mapped or ignored, checked against the current IdnaMappingTable. Mapping is the first step
// of UTS #46 processing and works code point by code point, so doing it ahead of ICU gives the
// same result. (U+1806 became valid, which cannot be done this way; it stays rejected.)
struct Remap {
    char32_t first;
    char32_t last;
    char32_t to;  // the mapping of `first`, the others follow in order; 0: ignored
};
constexpr Remap kRemaps[] = {
    {0x04C0, 0x04C0, 0x04CF},    {0x10A0, 0x10C5, 0x2D00},   {0x115F, 0x1160, 0},
    {0x17B4, 0x17B5, 0},         {0x180E, 0x180E, 0},        {0x1E9E, 0x1E9E, 0x00DF},
    {0x2061, 0x2063, 0},         {0x206A, 0x206F, 0},        {0x2132, 0x2132, 0x214E},
    {0x2183, 0x2183, 0x2184},    {0x3164, 0x3164, 0},        {0xFFA0, 0xFFA0, 0},
    {0x1D173, 0x1D17A, 0},       {0x2F868, 0x2F868, 0x36FC}, {0x2F874, 0x2F874, 0x5F53},
    {0x2F91F, 0x2F91F, 0x243AB}, {0x2F95F, 0x2F95F, 0x7AEE}, {0x2F9BF, 0x2F9BF, 0x45D7},
};
static_assert([] {
    for (std::size_t i = 1; i < std::size(kRemaps); ++i) {
        if (kRemaps[i].first <= kRemaps[i - 1].last) return false;
    }
    return true;
}());

// The code point that `c` maps to ahead of ICU: itself when no range holds it, 0 when it is
// ignored.
char32_t remapped(char32_t c) {
    // kRemaps is in ascending order: most code points are below the first range.
    for (const Remap& r : kRemaps) {
        if (c < r.first) break;
        if (c <= r.last) return r.to == 0 ? 0 : r.to + (c - r.first);
    }
    return c;
}
#endif

void append_utf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The well-formed UTF-8 sequence at the start of `s` and its length, or {0, 0}.
std::pair<char32_t, std::size_t> decode_utf8(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, min = 0x10000;
    } else {
        return {0, 0};
    }
    if (s.size() < length) return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {0, 0};
        c = (c << 6) | (byte(i) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
    return {c, length};
}

// `domain` in UTF-16, for ICU, with kRemaps applied where ICU needs them; false when it is
// not well-formed UTF-8 (ICU would read U+FFFD there, which ToASCII rejects). `utf16` has
// room for domain.size() code units, which is always enough.
bool to_utf16(std::string_view domain, char16_t* utf16, std::int32_t& length) {
    length = 0;
    for (std::size_t i = 0; i < domain.size();) {
        char32_t c = static_cast<unsigned char>(domain[i]);
        std::size_t bytes = 1;
        if (c >= 0x80) {
            std::tie(c, bytes) = decode_utf8(domain.substr(i));
            if (bytes == 0) return false;
#if U_ICU_VERSION_MAJOR_NUM < 74
            c = remapped(c);
#endif
        }
        i += bytes;
        if (c == 0 && bytes > 1) continue;  // ignored by the remapping
        if (c < 0x10000) {
            utf16[length++] = static_cast<char16_t>(c);
        } else {
            utf16[length++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            utf16[length++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return true;
}

// Appends UTF-16 `units` (ICU's result: ASCII when it succeeds) to `out` as UTF-8.
void append_utf16(const char16_t* units, std::int32_t length, std::string& out) {
    for (std::int32_t i = 0; i < length; ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        append_utf8(c, out);
    }
}

}  // namespace

bool unicode_to_ascii(std::string_view domain, std::string& out) {
    const UIDNA* idna = uts46();
    if (idna == nullptr || domain.size() > INT32_MAX / 4) return false;
    // ICU's UTF-8 entry point converts to UTF-16 and back around the same work; converting
    // here costs less. Both buffers are on the stack for domains of usual length.
    std::array<char16_t, 256> name_buffer;
    std::u16string long_name;
    char16_t* name = name_buffer.data();
    if (domain.size() > name_buffer.size()) {
        long_name.resize(domain.size());
        name = long_name.data();
    }
    std::int32_t name_length = 0;
    if (!to_utf16(domain, name, name_length)) return false;
    // Punycode is rarely longer than what it replaces, but mapping can expand a code point
    // into many; ICU reports the needed size and the second attempt fits.
    std::array<char16_t, 256> result_buffer;
    std::u16string long_result;
    char16_t* result = result_buffer.data();
    auto capacity = static_cast<std::int32_t>(result_buffer.size());
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t length =
            uidna_nameToASCII(idna, name, name_length, result, capacity, &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            long_result.resize(static_cast<std::size_t>(length));
            result = long_result.data();
            capacity = length;
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return false;
        append_utf16(result, length, out);
        return true;
    }
    return false;
}

}  // namespace url::detail
