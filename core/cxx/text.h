// Text that programs print and callers hand on: its lines, the bytes that a
// file or a program would read as structure, and secrets that must not stay in
// memory.
#pragma once

#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)

namespace qlibc {

// The lines of a text, each without its "\n" or "\r\n"; a last line without an
// end counts, an empty text has none.
std::vector<std::string_view> Lines(std::string_view text);

// The line up to its first "\n", and with alsoCR without a CR before it.
std::string_view WithoutNewline(std::string_view line, bool alsoCR = false);

// The blanks of TrimBlanks: space, tab, CR and LF (not VT or FF).
inline constexpr std::string_view kBlanks = " \t\r\n";
// What isspace takes as white space in the C locale.
inline constexpr std::string_view kSpaces = " \t\n\v\f\r";

// Whether c is one of the bytes of set: a loop over a short set, where a
// call of memchr for every byte trimmed would cost more than the test.
constexpr bool IsOneOf(char c, std::string_view set) {
    for (char b : set)
        if (b == c) return true;
    return false;
}

// The bytes of blanks trimmed around a word.
std::string_view TrimBlanks(std::string_view text, std::string_view blanks = kBlanks);

// The bytes of blanks trimmed from the end only: TrimEnd(line, "\r\n") drops
// every CR and LF that ends a line.
std::string_view TrimEnd(std::string_view text, std::string_view blanks = kBlanks);

// The word as QLIBCStrTrimSpace leaves it: TrimBlanks, then one pair of double
// quotes around what is left dropped. Inline, with kBlanks tested by hand: a
// reader runs it for every line of a large file.
constexpr std::string_view TrimQuoted(std::string_view text) {
    constexpr auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    if (e - b >= 2 && text[b] == '"' && text[e - 1] == '"') {
        ++b;
        --e;
    }
    return text.substr(b, e - b);
}

// The fields of a text: the runs between any of the delimiters, empty ones
// skipped (so leading, trailing and repeated delimiters make none).
std::vector<std::string_view> Fields(std::string_view text, std::string_view delims = " \t");

// The fields of a text between each sep, empty ones kept: "a,,b," gives "a",
// "", "b", "", and an empty text one empty field.
std::vector<std::string_view> Split(std::string_view text, char sep);

// A control byte of ASCII: below 0x20, and DEL (0x7F) too unless withDel is
// false (where only the bytes that break a line matter).
constexpr bool IsControl(unsigned char c, bool withDel = true) {
    return c < 0x20 || (withDel && c == 0x7f);
}

// Whether the text holds a control byte (IsControl).
constexpr bool HasControl(std::string_view text, bool withDel = true) {
    for (unsigned char c : text)
        if (IsControl(c, withDel)) return true;
    return false;
}

// The text as a log line shows a value from outside: its first cbMax bytes,
// each byte that is no visible ASCII (a control byte, DEL, any byte above 0x7F)
// shown as '?'.
std::string Visible(std::string_view text, size_t cbMax);

// Overwrites a secret where it stood, so that no copy stays in the freed
// memory, and empties the string.
inline void Wipe(std::string *pSecret) {
    explicit_bzero(pSecret->data(), pSecret->size());
    pSecret->clear();
}

}  // namespace qlibc

#pragma GCC visibility pop
