// Scans of a special URL's path, query and fragment for normal form (normal_form_scan.h).
#include "url/normal_form_scan.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "url/dot_segments.h"
#include "url/percent_encode.h"

namespace url::detail {
namespace {

// What each byte may be, as bits: part of a path segment, of the query, of the fragment. The
// delimiters that end a component ('/', '?', '#') have no bit there.
enum : std::uint8_t { kInSegment = 1, kInQuery = 2, kInFragment = 4 };

constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<unsigned char>(i);
        std::uint8_t bits = 0;
        if (!kPathSet.contains(c) && c != '/' && c != '\\') bits |= kInSegment;
        if (!kSpecialQuerySet.contains(c)) bits |= kInQuery;  // '#' is in the set
        if (!kFragmentSet.contains(c)) bits |= kInFragment;
        classes[i] = bits;
    }
    return classes;
}();

// From `i`, which is the path's start or a '/' of the path after which nothing has been
// looked at.
NormalFormRest scan_bytewise(std::string_view input, std::size_t i) {
    NormalFormRest rest;
    const std::size_t n = input.size();
    const auto in = [&](std::size_t at, std::uint8_t bit) {
        return (kByteClasses[static_cast<unsigned char>(input[at])] & bit) != 0;
    };
    // Path: segments up to '?', '#' or the end.
    if (i < n && input[i] == '/') {
        for (;;) {
            const std::size_t segment_start = ++i;  // after the '/'
            while (i < n && in(i, kInSegment)) ++i;
            if ((i < n && input[i] != '/' && input[i] != '?' && input[i] != '#') ||
                is_dot_segment(input.substr(segment_start, i - segment_start))) {
                // The state machine continues in the path state on the segment's first code
                // point, with the "/" before it not written yet.
                rest.state = Handover::State::path;
                rest.end = segment_start - 1;
                rest.pointer = segment_start;
                return rest;
            }
            if (i == n || input[i] != '/') break;
        }
    }
    // Query.
    if (i < n && input[i] == '?') {
        rest.search_start = i++;
        while (i < n && in(i, kInQuery)) ++i;
        if (i < n && input[i] != '#') {
            rest.state = Handover::State::query;
            rest.end = rest.pointer = rest.search_start + 1;
            return rest;
        }
    }
    // Fragment.
    if (i < n && input[i] == '#') {
        rest.hash_start = i++;
        while (i < n && in(i, kInFragment)) ++i;
        if (i < n) {
            rest.state = Handover::State::fragment;
            rest.end = rest.pointer = rest.hash_start + 1;
            return rest;
        }
    }
    rest.end = rest.pointer = n;
    return rest;
}

#if defined(__SSE2__)

constexpr std::size_t kBlock = 16;

// input[k, k + 16), or what is left of it: at the end of the input, the last 16 bytes with
// those before k dropped; in an input shorter than 16 bytes, the rest followed by 'a' (a byte
// of every class here), with the lanes past the end dropped.
class Block {
  public:
    // Sixteen bytes of input from k on.
    static Block whole(std::string_view input, std::size_t k) {
        return Block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(input.data() + k)));
    }
    // The fewer than 16 bytes from k to the end of input.
    static Block last(std::string_view input, std::size_t k) {
        const std::size_t n = input.size();
        const unsigned lanes = (1u << (n - k)) - 1;
        if (n >= kBlock) {
            return Block(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(input.data() + n - kBlock)),
                static_cast<unsigned>(k - (n - kBlock)), lanes);
        }
        char padded[kBlock];
        std::memset(padded, 'a', kBlock);
        std::memcpy(padded, input.data() + k, n - k);
        return Block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(padded)), 0, lanes);
    }
    // Byte compares give all-ones lanes; they combine as vectors, and mask() takes bit k from
    // lane k.
    [[nodiscard]] __m128i equal(char c) const { return _mm_cmpeq_epi8(bytes_, _mm_set1_epi8(c)); }
    // Signed bytes: everything from 0x80 on is negative, so below 0x21 too.
    [[nodiscard]] __m128i not_printable() const {
        return _mm_or_si128(_mm_cmplt_epi8(bytes_, _mm_set1_epi8(0x21)),
                            _mm_cmpgt_epi8(bytes_, _mm_set1_epi8(0x7E)));
    }
    [[nodiscard]] unsigned mask(__m128i lanes) const {
        return (static_cast<unsigned>(_mm_movemask_epi8(lanes)) >> drop_) & lanes_;
    }
    [[nodiscard]] unsigned lanes() const { return lanes_; }

  private:
    explicit Block(__m128i bytes, unsigned drop = 0, unsigned lanes = 0xFFFF)
        : bytes_(bytes), drop_(drop), lanes_(lanes) {}

    __m128i bytes_;
    unsigned drop_;
    unsigned lanes_;
};

constexpr auto any = [](auto... lanes) { return (lanes | ...); };

// Sixteen bytes at a time, every component boundary and every byte class becomes a 16-bit
// mask, bit k for byte k of the block; the checks above then are mask operations, with no
// branch per byte or per segment. Most of the time of the byte-by-byte scan went on those
// branches.
class BlockScan {
  public:
    BlockScan(std::string_view input, std::size_t path_start, NormalFormRest& rest)
        : input_(input), resume_(path_start), rest_(rest) {}

    // Where the byte-by-byte scan goes on after a block found a byte out of place in the path:
    // the path's start, or its last '/' before that block.
    [[nodiscard]] std::size_t resume() const { return resume_; }

    // Looks at the block at k; false when a byte there is out of place. Inlined into both
    // callers, so that the masks of a whole block need no trimming.
    [[gnu::always_inline]] inline bool scan(const Block& block, std::size_t k);

  private:
    enum class Part : std::uint8_t { path, query, fragment };

    // A byte out of place in the query or the fragment: the state machine takes over at its
    // start, as the byte-by-byte scan finds too. In the path, that scan finds the segment.
    bool fail() {
        if (part_ == Part::query) {
            rest_.state = Handover::State::query;
            rest_.end = rest_.pointer = rest_.search_start + 1;
        } else if (part_ == Part::fragment) {
            rest_.state = Handover::State::fragment;
            rest_.end = rest_.pointer = rest_.hash_start + 1;
        }
        return false;
    }

    std::string_view input_;
    std::size_t resume_;
    NormalFormRest& rest_;
    Part part_ = Part::path;
    bool after_slash_ = false;  // the byte before the block is a '/' of the path
};

bool BlockScan::scan(const Block& block, std::size_t k) {
    const std::size_t n = input_.size();
    const unsigned lanes = block.lanes();
    // Outside each class, beside the delimiters: the percent-encode sets' printable bytes,
    // and all that is not printable.
    const __m128i in_every_set =
        any(block.not_printable(), block.equal('"'), block.equal('<'), block.equal('>'));
    const unsigned question = block.mask(block.equal('?'));
    const unsigned hash = block.mask(block.equal('#'));
    // (The masks of one part only are taken where the block has some of that part.)
    const unsigned slash = part_ == Part::path ? block.mask(block.equal('/')) : 0;

    unsigned from = lanes;  // the lanes not looked at yet
    while (from != 0) {
        if (part_ == Part::fragment) {
            const unsigned not_fragment = block.mask(any(in_every_set, block.equal('`')));
            if ((not_fragment & from) != 0) return fail();
            break;
        }
        const unsigned ends = (part_ == Part::path ? question | hash : hash) & from;
        // The lanes of this part: from `from` up to the first end, or all of them.
        const unsigned here = ends != 0 ? from & ((ends & -ends) - 1) : from;
        if (part_ == Part::path) {
            const unsigned not_segment =
                block.mask(any(in_every_set, block.equal('\\'), block.equal('^'), block.equal('`'),
                               block.equal('{'), block.equal('}')));
            if ((not_segment & here) != 0) return fail();
            // A dot segment starts with '.' or '%' ("%2e") right after a '/'.
            const unsigned dot_or_percent = block.mask(any(block.equal('.'), block.equal('%')));
            unsigned starts = ((slash << 1) | (after_slash_ ? 1u : 0u)) & here & dot_or_percent;
            for (; starts != 0; starts &= starts - 1) {
                const std::size_t segment = k + static_cast<unsigned>(std::countr_zero(starts));
                std::size_t end = segment;
                while (end < n && end - segment <= 6 && input_[end] != '/' && input_[end] != '?' &&
                       input_[end] != '#') {
                    ++end;
                }
                if (is_dot_segment(input_.substr(segment, end - segment))) return fail();
            }
        } else if ((block.mask(any(in_every_set, block.equal('\''))) & here) != 0) {
            return fail();
        }
        if (ends == 0) break;
        const unsigned at = static_cast<unsigned>(std::countr_zero(ends));
        if (part_ == Part::path && ((question >> at) & 1) != 0) {
            part_ = Part::query;
            rest_.search_start = k + at;
        } else {
            part_ = Part::fragment;
            rest_.hash_start = k + at;
        }
        from &= ~((2u << at) - 1);  // the lanes after the end
    }
    after_slash_ = part_ == Part::path && ((slash >> (kBlock - 1)) & 1) != 0;
    if (part_ == Part::path && (slash & lanes) != 0) {
        resume_ = k + static_cast<unsigned>(std::bit_width(slash & lanes)) - 1;
    }
    return true;
}

// The result when all of it is in normal form, or when the query or fragment is not;
// otherwise nothing, with `resume` and `rest` set for the byte-by-byte scan.
std::optional<NormalFormRest> scan_in_blocks(std::string_view input, std::size_t path_start,
                                             std::size_t& resume, NormalFormRest& rest) {
    const std::size_t n = input.size();
    BlockScan scan(input, path_start, rest);
    std::size_t k = path_start;
    bool in_normal_form = true;
    for (; in_normal_form && n - k >= kBlock; k += kBlock) {
        in_normal_form = scan.scan(Block::whole(input, k), k);
    }
    if (in_normal_form && k < n) in_normal_form = scan.scan(Block::last(input, k), k);
    if (!in_normal_form) {
        if (rest.state != Handover::State::done) return rest;
        resume = scan.resume();
        return std::nullopt;
    }
    rest.end = rest.pointer = n;
    return rest;
}

#endif

}  // namespace

NormalFormRest scan_normal_form_rest(std::string_view input, std::size_t path_start) {
#if defined(__SSE2__)
    std::size_t resume = path_start;
    NormalFormRest rest;
    if (auto known = scan_in_blocks(input, path_start, resume, rest)) return *known;
    return scan_bytewise(input, resume);
#else
    return scan_bytewise(input, path_start);
#endif
}

NormalFormRest scan_normal_form_rest_bytewise(std::string_view input, std::size_t path_start) {
    return scan_bytewise(input, path_start);
}

}  // namespace url::detail
