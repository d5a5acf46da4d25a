#include <string.h>

#include <cctype>
#include <string>
#include <string_view>

#include "service/pppoe/pppoe_internal.h"

namespace drav::pppoe {

namespace {

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The character escaped at text[i] (just after the backslash) added to *pWord; the
// index after the escape.
size_t Escaped(std::string_view text, size_t i, std::string *pWord) {
    const char c = text[i];
    // The C letters the daemon reads after a backslash, and "\s" for a blank.
    constexpr std::string_view kLetters = "abfnrst", kValues = "\a\b\f\n\r \t";
    if (size_t at = kLetters.find(c); at != std::string_view::npos) {
        *pWord += kValues[at];
        return i + 1;
    }
    if (c == '\n') return i + 1;  // a line continued
    if (IsOctal(c)) {
        int value = 0;
        for (int n = 0; n < 3 && i < text.size() && IsOctal(text[i]); ++n, ++i)
            value = value * 8 + (text[i] - '0');
        *pWord += static_cast<char>(value);
        return i;
    }
    if (c == 'x') {
        int value = 0;
        ++i;
        for (int n = 0; n < 2 && i < text.size() && HexValue(text[i]) >= 0; ++n, ++i)
            value = value * 16 + HexValue(text[i]);
        *pWord += static_cast<char>(value);
        return i;
    }
    *pWord += c;
    return i + 1;
}

}  // namespace

void AppendSecretWord(std::string_view secret, std::string *pOut) {
    pOut->reserve(pOut->size() + 2 * secret.size() + 2);
    *pOut += '"';
    for (char c : secret) {
        if (c == '\\' || c == '"') *pOut += '\\';
        *pOut += c;
    }
    *pOut += '"';
}

void ReadWord(std::string_view text, std::string *pWord) {
    std::string &word = *pWord;
    word.clear();
    // No word is longer than the text.
    word.reserve(text.size());
    size_t i = 0;
    while (i < text.size() && text[i] != '\\' && isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == '#') return;
    char quote = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            if (++i < text.size()) i = Escaped(text, i, &word);
            continue;
        }
        if (quote != 0 && c == quote) {
            quote = 0;
        } else if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (quote == 0 && (isspace(static_cast<unsigned char>(c)) || c == '#')) {
            break;
        } else {
            word += c;
        }
        ++i;
    }
    // The daemon keeps a word as a C string: an escaped NUL ends it.
    if (const size_t nul = word.find('\0'); nul != std::string::npos) {
        explicit_bzero(word.data() + nul, word.size() - nul);
        word.resize(nul);
    }
}

}  // namespace drav::pppoe
