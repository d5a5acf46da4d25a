#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/cxx/text.h"
#include "share/share/share_internal.h"

namespace {

// Samba trims the white space around a value.
bool SpaceAtAnEnd(std::string_view text) {
    return !text.empty() &&
           (drav::share::IsSambaSpace(text.front()) || drav::share::IsSambaSpace(text.back()));
}

// A name or path that Samba reads as written: no run of white space, and
// for a value no blank at either end either.
bool ReadUnchanged(std::string_view text, bool value) {
    return !(value && SpaceAtAnEnd(text)) && drav::share::SambaSqueezed(text) == text;
}

// Samba joins the next line to a line that ends in a backslash.
bool EndsInBackslash(std::string_view text) {
    return !text.empty() && text.back() == '\\';
}

// A value holding a double quote goes into smb.conf bare (quotes around it
// would stay part of it): whether Samba and the cache read it back so.
bool ReadsBackBare(std::string_view value) {
    return !SpaceAtAnEnd(value) && !EndsInBackslash(value) &&
           drav::share::SambaString(value) == value;
}

// IsSambaSpace of every byte.
constexpr auto kSpace = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = drav::share::IsSambaSpace(static_cast<char>(c));
    return t;
}();

// Whether two white-space bytes stand side by side, byte by byte.
bool HasRunBytewise(std::string_view text) {
    bool afterSpace = false;
    for (char c : text) {
        const bool space = kSpace[static_cast<unsigned char>(c)];
        if (space && afterSpace) return true;
        afterSpace = space;
    }
    return false;
}

}  // namespace

bool drav::share::HasSambaRun(std::string_view text) {
#if defined(__SSE2__)
    // Sixteen bytes at a time where the text has as many (every line of a
    // build is asked): a byte is low when it is ' ' or below, unsigned, and
    // white space is low. The last sixteen are read ending with the text,
    // the bits of the bytes read before shifted out.
    if (text.size() >= 16) {
        const __m128i space = _mm_set1_epi8(' ');
        auto lowAt = [&](size_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + at));
            return static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, space), v)));
        };
        unsigned carried = 0;  // 1: the byte before the sixteen was low
        size_t i = 0;
        for (; i + 16 <= text.size(); i += 16) {
            const unsigned low = lowAt(i);
            if ((low & (low >> 1)) != 0 || (carried & low) != 0) return HasRunBytewise(text);
            carried = low >> 15;
        }
        if (i == text.size()) return false;
        const unsigned low = lowAt(text.size() - 16) >> (16 - (text.size() - i));
        if ((low & (low >> 1)) != 0 || (carried & low) != 0) return HasRunBytewise(text);
        return false;
    }
#endif
    // Eight bytes at a time otherwise: white space is a byte up to ' ', and a run
    // needs two such bytes side by side, which most lines never hold. A
    // byte's high bit in "low" is set when it is ' ' or below: its low seven
    // bits plus 0x5f carry into bit 7 from 0x21 on, never into the next byte,
    // and a byte with its own high bit set is never low.
    // The run carried from one word to the next reads a word's last byte in
    // memory as its top byte and its first as its bottom one: little-endian
    // only.
    static_assert(std::endian::native == std::endian::little,
                  "a word's first byte is its lowest one");
    constexpr uint64_t kLow = 0x7f7f7f7f7f7f7f7full, kHigh = 0x8080808080808080ull;
    uint64_t carried = 0;  // the last byte of the word before was up to ' '
    bool pair = false;
    auto step = [&](uint64_t w) {
        const uint64_t low = ~(((w & kLow) + 0x5f5f5f5f5f5f5f5full) | w) & kHigh;
        pair = pair || ((low & (low << 8)) | (carried & low)) != 0;
        carried = low >> 56 != 0 ? 0x80 : 0;
    };
    size_t i = 0;
    for (; i + 8 <= text.size() && !pair; i += 8) {
        uint64_t w;
        memcpy(&w, text.data() + i, sizeof(w));
        step(w);
    }
    if (!pair && i < text.size()) {
        uint64_t w = ~uint64_t{0};  // the bytes past the end count as above ' '
        const size_t rest = text.size() - i;
        if (text.size() >= 8) {
            // The word that ends with the text, read in one load, the bytes
            // read before shifted out (rest is 1 to 7).
            memcpy(&w, text.data() + text.size() - 8, sizeof(w));
            w = w >> (8 * (8 - rest)) | ~uint64_t{0} << (8 * rest);
        } else {
            memcpy(&w, text.data() + i, rest);
        }
        step(w);
    }
    return pair && HasRunBytewise(text);
}

size_t drav::share::SambaSqueeze(std::string_view text, char *out) {
    size_t n = 0;
    bool afterSpace = false;
    for (char c : text) {
        // Written always, kept only when it is no second byte of a run.
        const bool space = kSpace[static_cast<unsigned char>(c)];
        out[n] = c;
        n += !(space && afterSpace);
        afterSpace = space;
    }
    return n;
}

std::string drav::share::SambaSqueezed(std::string_view text) {
    std::string out(text.size(), '\0');
    out.resize(SambaSqueeze(text, out.data()));
    return out;
}

std::string drav::share::ConfValueText(std::string_view value, bool quoted) {
    if (value.find('"') != std::string_view::npos && ReadsBackBare(value))
        return std::string(value);
    // Quotes also end a line that would otherwise end in a backslash, and keep
    // the white space at the value's ends, which Samba trims from a bare one.
    if (quoted || EndsInBackslash(value) || SpaceAtAnEnd(value))
        return '"' + std::string(value) + '"';
    return std::string(value);
}

bool drav::share::HasControlField(const DRAVSHARE &s, bool lineFeedOnly) {
    for (const char *str :
         {s.szName, s.szComment, s.szPath, s.szNoAccessList, s.szWriteList, s.szReadList}) {
        if (str == nullptr) continue;
        if (lineFeedOnly ? strchr(str, '\n') != nullptr : qlibc::HasControl(str, false))
            return true;
    }
    return false;
}

int drav::share::WriterCarries(const DRAVSHARE *s) {
    if (s == nullptr || s->szName == nullptr || s->szPath == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (HasControlField(*s, true)) {
        QLIBC_LOG(LOG_ERR, "a field of share record holds a line feed");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    return WriterCarriesAsRead(s);
}

int drav::share::WriterCarriesAsRead(const DRAVSHARE *s) {
    if (s == nullptr || s->szName == nullptr || s->szPath == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string value;
    // Only an entry holding a double quote has no list value.
    for (const char *list : {s->szNoAccessList, s->szWriteList, s->szReadList})
        if (list != nullptr && strchr(list, '"') != nullptr && ConfListValue(list, &value) != 0)
            return -1;
    char guestOk[4], writeable[4];
    if (ShareFTypeSetToConf(s->fType, guestOk, writeable, sizeof(guestOk), sizeof(writeable)) !=
        0) {
        QLIBC_LOG(LOG_ERR, "share [%s] has no access values for fType=%d", s->szName, s->fType);
        return -1;
    }
    return 0;
}

int drav::share::ConfCarries(const DRAVSHARE *s) {
    if (s == nullptr || s->szName == nullptr || s->szPath == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (HasControlField(*s, false)) {
        QLIBC_LOG(LOG_ERR, "a field of share record holds a control byte");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // Samba would know the share by another name, or serve another directory.
    if (!ReadUnchanged(s->szName, false) || !ReadUnchanged(s->szPath, true) ||
        SambaString(s->szPath) != s->szPath) {
        QLIBC_LOG(LOG_ERR, "Samba would read share [%s] at [%s] otherwise", s->szName, s->szPath);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (EndsInBackslash(s->szPath)) {
        QLIBC_LOG(LOG_ERR, "path [%s] of share [%s] ends in a backslash", s->szPath, s->szName);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // A rebuild from smb.conf takes everyone's access from a list holding
    // "@users" before "guest ok" and "writeable": the record must say the same.
    if (int listed = FTypeOfLists(s->szNoAccessList, s->szWriteList, s->szReadList);
        listed != 0 && listed != s->fType) {
        QLIBC_LOG(LOG_ERR, "share [%s]: fType=%d, but its lists give @users %d", s->szName,
                  s->fType, listed);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // Samba's Unix-group ("+") and netgroup ("&") entries are not names the
    // rebuild can find in the user and group caches: it would drop them.
    for (const char *list : {s->szNoAccessList, s->szWriteList, s->szReadList}) {
        if (list == nullptr) continue;
        for (std::string_view entry : qlibc::Split(list, ','))
            if (entry.starts_with('+') || entry.starts_with('&')) {
                QLIBC_LOG(LOG_ERR, "share [%s]: list entry [%s] is not a user or an @group",
                          s->szName, qlibc::Visible(entry, 64).c_str());
                return QLIBC_FAIL(QLIBC_E_PARAM);
            }
    }
    if (s->szComment != nullptr && strchr(s->szComment, '"') != nullptr &&
        !ReadsBackBare(s->szComment)) {
        QLIBC_LOG(LOG_ERR, "Samba would read comment [%s] of share [%s] otherwise", s->szComment,
                  s->szName);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    return WriterCarries(s);
}
