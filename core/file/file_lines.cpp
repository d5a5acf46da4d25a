#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/file/file_internal.h"

namespace qlibc::file {
namespace {

// Whether the len bytes at a and b are the same: a needle's inside, which is
// short (a key), compared in at most two loads a side rather than by a call.
inline bool SameShort(const char *a, const char *b, size_t len) {
    const auto load = [](const char *p, auto word) {
        memcpy(&word, p, sizeof word);
        return word;
    };
    if (len >= 8 && len <= 16)
        return load(a, uint64_t{}) == load(b, uint64_t{}) &&
               load(a + len - 8, uint64_t{}) == load(b + len - 8, uint64_t{});
    if (len >= 4 && len < 8)
        return load(a, uint32_t{}) == load(b, uint32_t{}) &&
               load(a + len - 4, uint32_t{}) == load(b + len - 4, uint32_t{});
    if (len < 4) {
        for (size_t k = 0; k < len; ++k)
            if (a[k] != b[k]) return false;
        return true;
    }
    return memcmp(a, b, len) == 0;
}

#if defined(__x86_64__)
// Where the machine has AVX-512BW, FindBytes looks at 128 positions at a time,
// so that a whole file passes at about the speed its read copies it: the first
// run of them from i on where the needle's first, middle and last byte all
// stand, a bit for each position in pMask[0] and [1], and the run's start;
// else both 0 and a position past the last one the needle fits at. The last
// run, shorter, is read with masked loads, which touch no byte past n. A
// leaf, so that its constants stay in registers.
__attribute__((target("avx512bw"), noinline)) size_t NextCandidates(const char *hay, size_t n,
                                                                    size_t i,
                                                                    std::string_view needle,
                                                                    uint64_t pMask[2]) {
    const size_t m = needle.size(), mid = m / 2;
    const __m512i first = _mm512_set1_epi8(needle[0]);
    const __m512i middle = _mm512_set1_epi8(needle[mid]);
    const __m512i last = _mm512_set1_epi8(needle[m - 1]);
    pMask[0] = pMask[1] = 0;
    for (; i + m + 127 <= n; i += 128) {
        // Written out: a lambda would not take the function's target.
        const char *p = hay + i, *q = hay + i + 64;
        const uint64_t lo = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), first) &
                            _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + mid), middle) &
                            _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + m - 1), last);
        const uint64_t hi = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(q), first) &
                            _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(q + mid), middle) &
                            _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(q + m - 1), last);
        if ((lo | hi) == 0) continue;
        pMask[0] = lo;
        pMask[1] = hi;
        return i;
    }
    if (i + m > n) return i;
    // Fewer than 128 positions are left: each load takes only the bytes that
    // the positions' needles span.
    const size_t left = n - m + 1 - i, nLo = std::min<size_t>(left, 64);
    const __mmask64 kLo = nLo == 64 ? ~__mmask64{0} : (__mmask64{1} << nLo) - 1;
    const __mmask64 kHi = (__mmask64{1} << (left - nLo)) - 1;
    const char *p = hay + i, *q = hay + i + 64;
    pMask[0] = _mm512_cmpeq_epi8_mask(_mm512_maskz_loadu_epi8(kLo, p), first) &
               _mm512_cmpeq_epi8_mask(_mm512_maskz_loadu_epi8(kLo, p + mid), middle) &
               _mm512_cmpeq_epi8_mask(_mm512_maskz_loadu_epi8(kLo, p + m - 1), last) & kLo;
    if (kHi != 0)
        pMask[1] = _mm512_cmpeq_epi8_mask(_mm512_maskz_loadu_epi8(kHi, q), first) &
                   _mm512_cmpeq_epi8_mask(_mm512_maskz_loadu_epi8(kHi, q + mid), middle) &
                   _mm512_cmpeq_epi8_mask(_mm512_maskz_loadu_epi8(kHi, q + m - 1), last) & kHi;
    return (pMask[0] | pMask[1]) != 0 ? i : n;
}

// The needle's first place, else nullptr with *pFrom past the last position
// the needle fits at.
const char *FindBytesWide(const char *hay, size_t n, std::string_view needle, size_t *pFrom) {
    const size_t m = needle.size();
    size_t i = 0;
    uint64_t masks[2];
    for (;; i += 128) {
        i = NextCandidates(hay, n, i, needle, masks);
        if ((masks[0] | masks[1]) == 0) break;
        for (size_t half = 0; half < 2; ++half) {
            for (uint64_t mask = masks[half]; mask != 0; mask &= mask - 1) {
                size_t pos = i + 64 * half + static_cast<size_t>(__builtin_ctzll(mask));
                if (SameShort(hay + pos + 1, needle.data() + 1, m - 2)) return hay + pos;
            }
        }
    }
    *pFrom = i;
    return nullptr;
}
#endif

// memmem for the needles of configuration files: keys that begin alike on every
// line. Positions where the needle's first, middle and last byte all stand are found
// 16 at a time (128 with AVX-512BW); only those are compared whole.
const char *FindBytes(const char *hay, size_t n, std::string_view needle) {
    const size_t m = needle.size();
    if (m == 0) return hay;
    if (m > n) return nullptr;
    if (m == 1) return static_cast<const char *>(memchr(hay, needle[0], n));
    size_t i = 0;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512bw")) {
        if (const char *hit = FindBytesWide(hay, n, needle, &i)) return hit;
        if (i + m > n) return nullptr;
    }
#endif
#if defined(__SSE2__)
    const size_t mid = m / 2;
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i middle = _mm_set1_epi8(needle[mid]);
    const __m128i last = _mm_set1_epi8(needle[m - 1]);
    for (; i + m + 15 <= n; i += 16) {
        auto at = [&](size_t k) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(hay + i + k));
        };
        __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(at(0), first), _mm_cmpeq_epi8(at(m - 1), last));
        hits = _mm_and_si128(hits, _mm_cmpeq_epi8(at(mid), middle));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0;
             mask &= mask - 1) {
            size_t pos = i + static_cast<size_t>(__builtin_ctz(mask));
            if (SameShort(hay + pos + 1, needle.data() + 1, m - 2)) return hay + pos;
        }
    }
#endif
    return static_cast<const char *>(memmem(hay + i, n - i, needle.data(), m));
}

}  // namespace

std::string_view TrimField(std::string_view text) {
    text = TrimBlanks(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

KeyField SplitKey(std::string_view line, std::string_view delims) {
    KeyField f;
    // One delimiter, the common case, is searched with memchr.
    bool one = delims.size() == 1;
    size_t start = one ? line.find_first_not_of(delims[0]) : line.find_first_not_of(delims);
    if (start == std::string_view::npos) return f;
    size_t end = one ? line.find(delims[0], start) : line.find_first_of(delims, start);
    f.found = true;
    if (end == std::string_view::npos) {
        f.raw = line;
        f.key = TrimField(line.substr(start));
        return f;
    }
    f.raw = line.substr(0, end);
    f.key = TrimField(line.substr(start, end - start));
    f.hasEquals = true;
    f.rest = line.substr(end + 1);
    return f;
}

bool SplitPair(std::string_view line, std::string_view *key, std::string_view *value) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    *key = TrimField(line.substr(0, eq));
    *value = TrimField(line.substr(eq + 1));
    return !key->empty();
}

Visit PairStore::Store(std::string_view line) {
    std::string_view k, v;
    if (!SplitPair(line, &k, &v)) return Visit::kNext;
    key_.assign(k);
    value_.assign(v);
    return QLIBCSzHashSetValue(ppHash_, key_.c_str(), value_.c_str()) < 0 ? Visit::kFail
                                                                          : Visit::kNext;
}

bool KeyReadsBack(std::string_view key) {
    return !key.empty() && key.find_first_of(std::string_view("\0=\r\n", 4)) == key.npos &&
           TrimField(key) == key;
}

std::string_view SambaString(std::string_view text) {
    const size_t b = text.find_first_not_of('"');
    if (b == std::string_view::npos) return text.substr(text.size());
    const std::string_view inner = text.substr(b, text.find_last_not_of('"') + 1 - b);
    if (inner.size() != text.size() && inner.find('"') != std::string_view::npos) return text;
    return inner;
}

bool QuotesReadBack(std::string_view written, std::string_view value) {
    const auto quotes = [](std::string_view text) {
        return std::count(text.begin(), text.end(), '"');
    };
    const std::string_view text = TrimBlanks(written, kSpaces);
    const auto n = quotes(value);
    return quotes(SambaString(text)) == n && quotes(TrimField(text)) == n;
}

bool LineHasKey(std::string_view line, std::string_view key) {
    if (IsCommentLine(line)) return false;
    KeyField f = SplitKey(line);
    return f.found && f.key == key;
}

bool ValueOf(std::string_view rest, std::string_view *value) {
    std::string_view v = TrimBlanks(WithoutNewline(rest));
    if (v.empty()) return false;
    *value = TrimField(v);
    return true;
}

namespace {

// Upper-cases text into out, in the room of the text's own size plus its NUL: a
// text that grows when upper-cased does not fit, and then the line cannot match.
bool UpperInto(std::string_view text, std::string *copy, std::string *out) {
    copy->assign(text);
    out->resize(text.size() + 1);
    int n = QLIBCUnicodeUTF8StrUpper(copy->c_str(), out->data(), static_cast<int>(out->size()));
    if (n < 0 || static_cast<size_t>(n) > text.size()) return false;
    out->resize(static_cast<size_t>(n));
    return true;
}

}  // namespace

bool LineMatches(std::string_view line, std::string_view pattern, int flags,
                 MatchScratch *scratch) {
    if (IsCommentLine(line)) return false;
    if (flags & 0x400) {
        // The pattern is the same for every line of a file: upper-cased once.
        if (!scratch->patternSet || scratch->patternFrom != pattern) {
            scratch->patternSet = true;
            scratch->patternFrom.assign(pattern);
            scratch->patternOk = UpperInto(pattern, &scratch->copy, &scratch->pattern);
        }
        if (!scratch->patternOk || !UpperInto(line, &scratch->copy, &scratch->line)) return false;
        line = scratch->line;
        pattern = scratch->pattern;
    }
    if (flags & 0x2) return line.starts_with(pattern);
    if (flags & 0x4) return WithoutNewline(line).ends_with(pattern);
    return line.find(pattern) != std::string_view::npos;
}

bool HasLineBreak(const char *text) {
    return strpbrk(text, "\r\n") != nullptr;
}

bool HashHasLineBreak(const QLIBSZHASH *pHash) {
    for (int i = 0; pHash != nullptr && i < pHash->nSlot; ++i) {
        const QLIBSZHASHSLOT &s = pHash->slot[i];
        if (s.key != nullptr && (HasLineBreak(s.key) || HasLineBreak(s.value))) return true;
    }
    return false;
}

bool LineReader::Fill() {
    // Reads of 16 KiB leave what they copied in the cache for the scan that
    // follows: larger ones cost more than their fewer calls save. Each lands
    // on a 64-byte boundary and ends at a page boundary of the file, since a
    // copy to an unaligned place, or of a page more, costs a good part more.
    constexpr size_t kBlock = 16384, kPage = 4096, kAlign = 64;
    const size_t unfinished = end_ - begin_;
    const size_t at = (kAlign - unfinished % kAlign) % kAlign;
    if (cap_ < at + unfinished + kPage) {
        size_t cap = cap_ == 0 ? kBlock + kPage : cap_ * 2;
        while (cap < at + unfinished + kPage) cap *= 2;
        void *grown = nullptr;
        if (posix_memalign(&grown, kAlign, cap) != 0) return false;
        if (unfinished > 0) memcpy(static_cast<char *>(grown) + at, buf_ + begin_, unfinished);
        free(buf_);
        buf_ = static_cast<char *>(grown);
        cap_ = cap;
    } else if (begin_ != at) {  // the unfinished line kept at the front
        memmove(buf_ + at, buf_ + begin_, unfinished);
    }
    begin_ = at;
    end_ = at + unfinished;
    size_t want = std::min(cap_ - end_, kBlock);
    if (const size_t upto = (read_ + want) / kPage * kPage; upto > read_) want = upto - read_;
    for (;;) {
        ssize_t n = read(fd_, buf_ + end_, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) eof_ = true;
        end_ += static_cast<size_t>(n);
        read_ += static_cast<size_t>(n);
        return true;
    }
}

bool LineReader::Next(std::string_view *line) {
    hitEnd_ = 0;
    size_t scanned = begin_;
    for (;;) {
        const void *nl = end_ > scanned ? memchr(buf_ + scanned, '\n', end_ - scanned) : nullptr;
        if (nl != nullptr) {
            size_t stop = static_cast<const char *>(nl) - buf_ + 1;
            *line = std::string_view(buf_ + begin_, stop - begin_);
            begin_ = stop;
            lastNewline_ = true;
            return true;
        }
        if (eof_) {
            if (begin_ == end_) return false;
            *line = std::string_view(buf_ + begin_, end_ - begin_);
            begin_ = end_;
            lastNewline_ = false;
            return true;
        }
        size_t unfinished = end_ - begin_;
        if (!Fill()) {
            failed_ = true;
            return false;
        }
        scanned = begin_ + unfinished;
    }
}

LineReader::Scan LineReader::NextHolding(std::string_view needle, std::string_view *text) {
    for (;;) {
        if (hitEnd_ != 0) {  // the line found by the call that gave the lines before it
            *text = std::string_view(buf_ + begin_, hitEnd_ - begin_);
            lastNewline_ = buf_[hitEnd_ - 1] == '\n';
            begin_ = hitEnd_;
            hitEnd_ = 0;
            return Scan::kLine;
        }
        // Whole lines only: the unfinished one waits for the next read.
        const char *base = buf_ + begin_;
        size_t avail = end_ - begin_, whole = avail;
        if (!eof_) {
            const void *last = avail > 0 ? memrchr(base, '\n', avail) : nullptr;
            whole = last == nullptr ? 0 : static_cast<const char *>(last) - base + 1;
        }
        if (whole > 0) {
            const char *hit = FindBytes(base, whole, needle);
            size_t start = whole, stop = whole;  // the line of the hit, from base
            if (hit != nullptr) {
                size_t at = hit - base;
                const void *before = at > 0 ? memrchr(base, '\n', at) : nullptr;
                start = before == nullptr ? 0 : static_cast<const char *>(before) - base + 1;
                const void *nl = memchr(base + at, '\n', whole - at);
                stop = nl == nullptr ? whole : static_cast<const char *>(nl) - base + 1;
            }
            if (start > 0) {
                *text = std::string_view(base, start);
                lastNewline_ = base[start - 1] == '\n';
                begin_ += start;
                if (hit != nullptr) hitEnd_ = begin_ + (stop - start);
                return Scan::kPassed;
            }
            if (hit != nullptr) {
                hitEnd_ = begin_ + stop;
                continue;
            }
        }
        if (eof_) return Scan::kEnd;
        if (!Fill()) {
            failed_ = true;
            return Scan::kEnd;
        }
    }
}

bool LineReader::Rewind() {
    hitEnd_ = 0;
    begin_ = end_ = read_ = 0;
    eof_ = failed_ = false;
    lastNewline_ = true;
    return lseek(fd_, 0, SEEK_SET) == 0;
}

int FindLine(LineReader *reader, const char *szPattern, int flags, long *number) {
    MatchScratch scratch;
    std::string_view line;
    long n = 0;
    *number = 0;
    while (reader->Next(&line)) {
        ++n;
        if (!LineMatches(line, szPattern, flags, &scratch)) continue;
        *number = n;
        if ((flags & 0x1) == 0) return 0;
    }
    return reader->Failed() ? QLIBC_E_READ : 0;
}

int PutText(FILE *fp, std::string_view text) {
    if (text.empty()) return 0;
    return fwrite(text.data(), 1, text.size(), fp) == text.size() ? 0 : QLIBC_E_WRITE;
}

int PutLine(FILE *fp, std::string_view text) {
    if (int e = PutText(fp, text)) return e;
    return fputc('\n', fp) == EOF ? QLIBC_E_WRITE : 0;
}

int PutPair(FILE *fp, const char *szFormat, std::string_view key, std::string_view value) {
    // The format takes C strings; keys and values cut from a line are copied out.
    std::string k(key), v(value);
    return fprintf(fp, szFormat, k.c_str(), v.c_str()) < 0 ? QLIBC_E_WRITE : 0;
}

}  // namespace qlibc::file
