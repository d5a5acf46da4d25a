// Base64 and the string cipher.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/cxx/log.h"
#include "support/child.h"
#include "support/files.h"
#include "support/log_capture.h"

using testsupport::WriteFile;

namespace {

// The buffer starts as 'x' bytes, so an encoder that wrote no terminator would leave fillers in
// the returned text and the comparison would fail. The call's return value goes to result, and
// stop is handed on as the last argument.
std::string Encode(const std::string &src, int room, int stop, int *result) {
    std::string out(static_cast<size_t>(room), 'x');
    *result = DRAVEncodingBase64Encode(src.data(), static_cast<int>(src.size()), out.data(), room,
                                       0, stop);
    // Reading through c_str() cuts the result at the first NUL and drops the unused room behind
    // it.
    return std::string(out.c_str());
}

struct Decoded {
    int result;
    int count;
    std::string bytes;
};

// On the way in count holds the room, on the way out the number of bytes written. The bytes are
// cut by that count and not at a NUL, so decoded zero bytes survive, as in "AAAA", which gives
// three of them.
Decoded Decode(const std::string &text, int room = 256) {
    std::string out(static_cast<size_t>(room), '\0');
    int count = room;
    int r =
        DRAVEncodingBase64Decode(text.data(), static_cast<int>(text.size()), out.data(), &count);
    // A negative count converted to size_t would be huge and return the whole buffer, so it is
    // taken as 0.
    return {r, count, out.substr(0, static_cast<size_t>(count < 0 ? 0 : count))};
}

// The standard fixes the output of mt19937 for a given seed, so a failing length produces the same
// bytes on the next run.
std::string Bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto &c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Runs the cipher with eight bytes more room than the input needs. They are preset to 'x', which
// makes the zero fill behind the result visible. One call serves both directions, because crypting
// the result again restores the input.
std::string Crypt(const std::string &in) {
    std::string out(in.size() + 8, 'x');
    int room = static_cast<int>(out.size());
    EXPECT_EQ(DRAVBufCrypt(in.data(), static_cast<int>(in.size()), out.data(), &room), 0);
    EXPECT_EQ(room, static_cast<int>(in.size()));
    // The room beyond the written length is zero-filled.
    EXPECT_EQ(out.substr(in.size()), std::string(8, '\0'));
    return out.substr(0, in.size());
}

// Copies the result out of the local buffer before it goes out of scope. A failure becomes
// "<NULL>", which cannot pass for Base64 because '<' is outside the alphabet. The longest plain
// text used here has 300 bytes, so 400 characters and the NUL fit into 512.
std::string SzEncrypt(const std::string &plain) {
    char out[512];
    const char *r = QLIBCryptSzEncrypt(plain.c_str(), out, sizeof(out));
    return r != nullptr ? r : "<NULL>";
}

// The text is passed without a length, so it ends at its first NUL. Plain text that holds a NUL
// would also be cut when it is turned into a std::string here.
std::string SzDecrypt(const std::string &text) {
    char out[512];
    const char *r = QLIBCryptSzDecrypt(text.c_str(), out, sizeof(out));
    return r != nullptr ? r : "<NULL>";
}

}  // namespace

TEST(Base64, KnownTexts) {
    // Sources with zero bytes are built with an explicit length, since a plain literal would end
    // at the first one. The bytes FF FE FD split into the six-bit values 63, 63, 59 and 61, which
    // gives "//79" and covers the last character of the alphabet.
    struct Case {
        std::string src;
        std::string text;
    } cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\0\0", 3), "AAAA"},
        {"\xff\xfe\xfd", "//79"},
        {std::string("\xfb\xef\x00", 3), "++8A"},
    };
    for (const auto &c : cases) {
        int r = -1;
        EXPECT_EQ(Encode(c.src, 64, 0, &r), c.text) << c.text;
        EXPECT_EQ(r, 1);
        Decoded d = Decode(c.text);
        EXPECT_EQ(d.result, 1) << c.text;
        EXPECT_EQ(d.bytes, c.src) << c.text;
        EXPECT_EQ(d.count, static_cast<int>(c.src.size()));
    }
    // Checks starts of ranges in the alphabet and its last two characters, then the values just
    // outside 0..63, which give NUL instead of reading beyond the alphabet.
    EXPECT_EQ(Base64EncodeChar(0), 'A');
    EXPECT_EQ(Base64EncodeChar(26), 'a');
    EXPECT_EQ(Base64EncodeChar(62), '+');
    EXPECT_EQ(Base64EncodeChar(63), '/');
    EXPECT_EQ(Base64EncodeChar(64), '\0');
    EXPECT_EQ(Base64EncodeChar(-1), '\0');
}

// Every length 0..64 of binary bytes, against the system's own base64 tool.
TEST(Base64, EveryLengthMatchesTheSystemToolAndRoundTrips) {
    std::vector<std::string> sources;
    for (size_t n = 0; n <= 64; n++) {
        std::string src = Bytes(n, static_cast<unsigned>(n));
        if (n > 2) src[1] = '\0';  // zero bytes inside never end a binary source
        WriteFile("/tmp/b64/" + std::to_string(n), src);
        sources.push_back(src);
    }
    // One shell for all lengths: a line of base64 output per source.
    auto child = testsupport::RunChild(
        {"/bin/sh", "-c",
         "n=0; while [ $n -le 64 ]; do /usr/bin/base64 -w0 /tmp/b64/$n; echo; "
         "n=$((n + 1)); done"});
    ASSERT_EQ(child.status, 0);
    // Splitting at line breaks keeps the empty line of length 0, so entry n belongs to length n.
    // The option -w0 matters here: 64 bytes give 88 characters, which the tool would otherwise
    // wrap after 76 and so yield an extra line.
    std::vector<std::string> expected;
    std::string line;
    for (char c : child.out) {
        if (c == '\n') {
            expected.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // This has to stop the test on a mismatch, because the loop below indexes expected by the
    // positions of sources.
    ASSERT_EQ(expected.size(), sources.size());
    for (size_t n = 0; n < sources.size(); n++) {
        int r = -1;
        std::string text = Encode(sources[n], 128, 0, &r);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(text, expected[n]) << n;
        Decoded d = Decode(text);
        EXPECT_EQ(d.result, 1) << n;
        EXPECT_EQ(d.bytes, sources[n]) << n;
    }
}

TEST(Base64, EncodeStopsAtNulOnlyWhenAsked) {
    // The zero at index 3 is the first byte of the second group, which is where the stop flag
    // takes effect. With the flag off, the group 00 65 66 is encoded as "AGVm".
    std::string src("abc\0ef", 6);
    int r = -1;
    EXPECT_EQ(Encode(src, 64, 1, &r), "YWJj");
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Encode(src, 64, 0, &r), "YWJjAGVm");
    // A group that merely contains a NUL is encoded whole.
    EXPECT_EQ(Encode(std::string("a\0c\0", 4), 64, 1, &r), "YQBj");
    // EncodeStr behaves like the call with the stop flag, EncodeBuf like the one without it. The
    // std::string copies the text before the next call can overwrite it.
    EXPECT_EQ(std::string(DRAVEncodingBase64EncodeStr(src.data(), 6)), "YWJj");
    EXPECT_EQ(std::string(DRAVEncodingBase64EncodeBuf(src.data(), 6)), "YWJjAGVm");
}

// Running out of room is a failure with 0x0100, never a truncated success.
TEST(Base64, EncodeOutOfRoomFails) {
    std::string src = "abcdefg";  // three groups: 12 characters and the NUL
    int r = -1;
    QLIBCErrSet(0);
    EXPECT_EQ(Encode(src, 13, 0, &r), "YWJjZGVmZw==");
    EXPECT_EQ(r, 1);
    EXPECT_EQ(QLIBCErrGet(), 0);
    // Room 12 holds the characters but not the NUL, 9 holds two groups and the NUL, 1 just the
    // NUL, and 0 nothing.
    for (int room : {12, 9, 1, 0}) {
        QLIBCErrSet(0);
        char out[16];
        memset(out, 'x', sizeof(out));
        EXPECT_EQ(DRAVEncodingBase64Encode(src.data(), 7, out, room, 0, 0), 0) << room;
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BUFFER) << room;
        // What was written must end inside the given room. With room 0 there may be no NUL at all,
        // and strlen would run past the sixteen 'x' bytes, so that size is left out.
        if (room > 0) {
            EXPECT_LT(strlen(out), static_cast<size_t>(room));
        }
    }
    char out[8];
    EXPECT_EQ(DRAVEncodingBase64Encode(nullptr, 3, out, 8, 0, 0), 0);
    EXPECT_EQ(DRAVEncodingBase64Encode("abc", 3, nullptr, 8, 0, 0), 0);
}

TEST(Base64, StaticBufferIsSharedAndBounded) {
    char *first = DRAVEncodingBase64EncodeBuf("abc", 3);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "YWJj");
    char *second = DRAVEncodingBase64EncodeBuf("ab", 2);
    // The second call returns the same address, so the first pointer now reads "YWI=". A caller
    // that needs a result for longer must copy it before encoding again.
    EXPECT_EQ(second, first);
    EXPECT_STREQ(first, "YWI=");
    EXPECT_EQ(DRAVEncodingBase64EncodeStatic(nullptr, 3, 0), nullptr);

    // 2301 bytes give 3068 characters: the largest source that fits 3072 bytes.
    std::string big(2301, 'z');
    char *fits = DRAVEncodingBase64EncodeBuf(big.data(), static_cast<int>(big.size()));
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(strlen(fits), 3068u);
    // One byte more opens group 768: 768 * 4 = 3072 characters fill the buffer and leave no place
    // for the NUL. The call then returns NULL instead of a shortened text.
    std::string tooBig(2302, 'z');
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVEncodingBase64EncodeBuf(tooBig.data(), static_cast<int>(tooBig.size())), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BUFFER);
}

TEST(Base64, DecodeStopsWhereTheTextIsNotComplete) {
    // The bytes field is what has been written when decoding stops, and count must match it even
    // if the result is 0. For "YQ" the values 24 and 16 already give (24 << 2) | (16 >> 4) = 97,
    // which is 'a', yet the group is incomplete and the call reports failure.
    struct Case {
        std::string text;
        int room;
        int result;
        std::string bytes;
    } cases[] = {
        {"YWI=", 16, 1, "ab"},     {"YWJ", 16, 0, "ab"},  // three characters: no complete group
        {"YW I=", 16, 0, "a"},                            // a blank stops it
        {"YWJj\n", 16, 0, "abc"},                         // so does a line break
        {"Y", 16, 0, ""},          {"YQ", 16, 0, "a"},
        {"YQ=", 16, 0, "a"},       {"YQ=a", 16, 0, "a"},  // "=" third only with "=" fourth
        {"YQ==YWJj", 16, 0, "a"},                         // padding only in the last group
        {"YWI=YWJj", 16, 0, "ab"}, {"YWJj", 1, 0, "a"},   // the room ends it
        {"YWJj", 3, 1, "abc"},     {"YWJjYQ==", 3, 0, "abc"},
        {"====", 16, 0, ""},       {"YWJj$", 16, 0, "abc"},
    };
    for (const auto &c : cases) {
        Decoded d = Decode(c.text, c.room);
        EXPECT_EQ(d.result, c.result) << c.text;
        EXPECT_EQ(d.bytes, c.bytes) << c.text;
        EXPECT_EQ(d.count, static_cast<int>(c.bytes.size())) << c.text;
    }
    char out[4];
    int count = 4;
    EXPECT_EQ(DRAVEncodingBase64Decode(nullptr, 4, out, &count), 0);
    EXPECT_EQ(count, 0);
    // The call before set count to 0. Without a new value the next one could fail for lack of room
    // and not for its NULL output.
    count = 4;
    EXPECT_EQ(DRAVEncodingBase64Decode("YWJj", 4, nullptr, &count), 0);
    EXPECT_EQ(DRAVEncodingBase64Decode("YWJj", 4, out, nullptr), 0);
}

TEST(Cipher, BufCryptIsItsOwnInverseAndVariesWithPosition) {
    // The lengths lie on both sides of 256, where the slow counter makes itself felt, and 70000
    // goes beyond 256 * 256 = 65536 positions.
    for (size_t n : {0u, 1u, 2u, 13u, 255u, 256u, 257u, 600u, 70000u}) {
        std::string plain = Bytes(n, static_cast<unsigned>(n) + 7);
        std::string enc = Crypt(plain);
        // An empty text equals its empty result, so the inequality cannot be asked of length 0.
        if (n > 8) {
            EXPECT_NE(enc, plain);
        }
        EXPECT_EQ(Crypt(enc), plain) << n;
    }
    // The reflector pairs no value with itself: no byte is ever left as it was.
    for (int pos = 0; pos < 600; pos += 37) {
        for (int v = 0; v < 256; v++) {
            // The byte under test is the last one, behind pos fillers, so it is crypted at exactly
            // that position. The step of 37 samples 17 positions from 0 to 592, with all 256
            // values at each.
            std::string plain(static_cast<size_t>(pos) + 1, 'q');
            plain[static_cast<size_t>(pos)] = static_cast<char>(v);
            EXPECT_NE(Crypt(plain)[static_cast<size_t>(pos)], static_cast<char>(v));
        }
    }
    // One repeated value: the fast counter changes every byte, the slow one
    // makes position i + 256 differ from position i.
    std::string same(600, 'A');
    std::string enc = Crypt(same);
    std::set<char> distinct(enc.begin(), enc.begin() + 256);
    // Repeats are expected: 256 random picks out of 256 values would give about 162 different
    // ones. The limit of 100 leaves a margin, while a cipher that ignored the position would give
    // a single value.
    EXPECT_GT(distinct.size(), 100u);
    EXPECT_NE(enc.substr(0, 256), enc.substr(256, 256));

    // In place.
    std::string buf = "in place";
    // The room equals the length, so no spare byte gets the zero fill. The first call writes the
    // length back to room, which then serves as the input length of the second.
    int room = static_cast<int>(buf.size());
    ASSERT_EQ(DRAVBufEncrypt(buf.data(), room, buf.data(), &room), 0);
    EXPECT_EQ(buf, Crypt("in place"));
    ASSERT_EQ(DRAVBufDecrypt(buf.data(), room, buf.data(), &room), 0);
    EXPECT_EQ(buf, "in place");
}

TEST(Cipher, BufAndStrCryptRefuseBadArguments) {
    // The patterns match the source line as any number, so moving code inside the logging file
    // does not break them. The message and function name have to stay.
    testsupport::LogCapture log;
    char out[8];
    int room = 8;
    EXPECT_EQ(DRAVBufCrypt(nullptr, 3, out, &room), -1);
    EXPECT_EQ(DRAVBufCrypt("abc", 3, nullptr, &room), -1);
    EXPECT_TRUE(log.Has("buf_crypt\\.cpp DRAVBufCrypt\\([0-9]+\\): wrong parameters"));
    room = 2;
    EXPECT_EQ(DRAVBufCrypt("abc", 3, out, &room), -1);
    EXPECT_TRUE(log.Has("buf_crypt\\.cpp DRAVBufCrypt\\([0-9]+\\): iLen is not enough!!"));

    log.Clear();
    char str[5];
    EXPECT_EQ(DRAVStrCrypt("abcd", str, 4), -1);  // the length equals the room
    EXPECT_TRUE(log.Has("str_crypt\\.cpp DRAVStrCrypt\\([0-9]+\\): iLen is not enough!!"));
    // Presetting the array shows that the terminator at index 4 is written by the call. The cipher
    // bytes are compared by length because a cipher byte may itself be zero.
    memset(str, 'x', sizeof(str));
    ASSERT_EQ(DRAVStrCrypt("abcd", str, 5), 0);
    EXPECT_EQ(std::string(str, 4), Crypt("abcd"));
    EXPECT_EQ(str[4], '\0');
    EXPECT_EQ(DRAVStrCrypt(nullptr, str, 5), -1);
}

// The built-in key: stored passwords must read back after any change of the code.
TEST(Cipher, BuiltInKeyGivesTheKnownTexts) {
    EXPECT_EQ(SzEncrypt(""), "");
    EXPECT_EQ(SzEncrypt("password"), "rFhthWS4KGM=");
    // These 16 bytes mix punctuation with a two-byte UTF-8 character, so values above 0x7F are
    // covered too. They make six groups, the last with one byte and "==".
    EXPECT_EQ(SzEncrypt("Adm1n;\"quote\" \xc3\xa9"), "BoBzf0MRryfiJeGhbF8+zQ==");
    EXPECT_EQ(SzDecrypt("rFhthWS4KGM="), "password");
}

TEST(Cipher, SzEncryptDecryptRoundTripEveryLength) {
    for (size_t n = 0; n <= 64; n++) {
        std::string plain = Bytes(n, static_cast<unsigned>(n) + 100);
        // SzEncrypt takes a C string, so a zero byte would cut the plain text short and the
        // expected size, such as 4 * 3 = 12 for 7 bytes, would not match.
        for (auto &c : plain)
            if (c == '\0') c = '\x01';
        std::string text = SzEncrypt(plain);
        EXPECT_EQ(text.size(), 4 * ((n + 2) / 3)) << n;
        EXPECT_EQ(SzDecrypt(text), plain) << n;
    }
    // Plain texts whose cipher bytes are all zero: they are encrypted by length,
    // so the zero bytes neither end the encoding nor the decryption.
    for (size_t n : {1u, 2u, 3u, 31u, 64u, 300u}) {
        // As the cipher is its own inverse, crypting n zero bytes gives the plain text that
        // encrypts to n zero bytes. That text holds no NUL, since no value maps to itself, so it
        // can be passed as a C string.
        std::string plain = Crypt(std::string(n, '\0'));
        ASSERT_EQ(plain.find('\0'), std::string::npos);
        std::string text = SzEncrypt(plain);
        // Three zero bytes encode as "AAAA". For n = 31 that makes ten groups, 40 times 'A',
        // followed by "AA==" for the last byte.
        std::string zeros = std::string(4 * (n / 3), 'A') + (n % 3 == 1   ? "AA=="
                                                             : n % 3 == 2 ? "AAA="
                                                                          : "");
        EXPECT_EQ(text, zeros) << n;
        std::vector<char> out(text.size() + 8);
        ASSERT_NE(QLIBCryptSzDecrypt(text.c_str(), out.data(), static_cast<int>(out.size())),
                  nullptr);
        EXPECT_EQ(std::string(out.data()), plain) << n;
    }
}

TEST(Cipher, SzRoomAndArgumentChecks) {
    testsupport::LogCapture log;
    char out[64];
    // 7 bytes need 4 * 3 + 1 = 13 bytes of Base64 room.
    QLIBCErrSet(0);
    EXPECT_NE(QLIBCryptSzEncrypt("abcdefg", out, 13), nullptr);
    std::string text = out;
    EXPECT_EQ(QLIBCryptSzEncrypt("abcdefg", out, 12), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BUFFER);
    // 12 characters need 3 * 3 + 1 = 10 bytes of plain room.
    QLIBCErrSet(0);
    EXPECT_NE(QLIBCryptSzDecrypt(text.c_str(), out, 10), nullptr);
    EXPECT_STREQ(out, "abcdefg");
    // The check counts three bytes for each group and ignores the padding. The 7 bytes and their
    // NUL would fit into 9, but the call still asks for 10.
    EXPECT_EQ(QLIBCryptSzDecrypt(text.c_str(), out, 9), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BUFFER);

    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCryptSzEncrypt(nullptr, out, 64), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    // One message shows NULL in expanded form and the other shows it by name, so the two patterns
    // differ. Rewording a check in the code changes its logged text and needs the same change
    // here.
    EXPECT_TRUE(log.Has(".*Invaild Argument \\(\\(\\(void \\*\\)0\\) != szPlain\\)=\\[0\\]"));
    EXPECT_EQ(QLIBCryptSzEncrypt("a", nullptr, 64), nullptr);
    EXPECT_TRUE(log.Has(".*Invaild Argument \\(NULL != szEncrypted\\)=\\[0\\]"));
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCryptSzDecrypt(nullptr, out, 64), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_EQ(QLIBCryptSzDecrypt("YWJj", nullptr, 64), nullptr);
}

TEST(Cipher, TamperedTextFailsCleanly) {
    std::string text = SzEncrypt("a secret of some length");
    // The variants are foreign text, a missing last character, extra padding, a trailing line
    // break, and an illegal character at the start and in the middle. The last two keep the length
    // of 32, so a length check alone would not catch them.
    for (const std::string &bad :
         {std::string("not base64!"), text.substr(0, text.size() - 1), text + "=", text + "\n",
          "$" + text.substr(1), text.substr(0, 5) + " " + text.substr(6)}) {
        QLIBCErrSet(0);
        char out[64];
        memset(out, 'x', sizeof(out));
        EXPECT_EQ(QLIBCryptSzDecrypt(bad.c_str(), out, sizeof(out)), nullptr) << bad;
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BADTEXT) << bad;
    }
    // A changed character that is still Base64 cannot be detected, but decrypts
    // within the room to other text.
    for (size_t i = 0; i < text.size(); i++) {
        std::string bad = text;
        // An 'A' becomes 'B' and anything else becomes 'A', so the character does change and stays
        // in the alphabet. At the last index the '=' turns into 'A', which adds a 24th byte to the
        // 23 of the secret.
        bad[i] = bad[i] == 'A' ? 'B' : 'A';
        char out[64];
        memset(out, 'x', sizeof(out));
        if (QLIBCryptSzDecrypt(bad.c_str(), out, sizeof(out)) != nullptr) {
            EXPECT_LT(strlen(out), sizeof(out));
            EXPECT_NE(std::string(out), "a secret of some length");
        }
    }
}

// The key material comes from one setting that the key file can replace.
TEST(Cipher, KeyFileReplacesTheBuiltInKey) {
    const std::string plain = "password";
    std::string builtIn = SzEncrypt(plain);
    // The flag same tells whether the file must leave the cipher text as it is with the built-in
    // key. It is true for files without a relevant setting as well as for settings that have no
    // effect on the result.
    struct Case {
        std::string file;
        bool same;
    } cases[] = {
        {"# nothing set\nother=1\n", true},
        {"string_cipher_text=\"Kv7s!pwd\"\nstring_cipher_salt=kP\n", true},
        {"string_cipher_state=0x2c9e4b13\n", true},
        {"string_cipher_text=\"another key\"\n", false},
        {"string_cipher_salt=Zz\n", false},
        // The key text ends in a zero byte, and the mixing multiplies the state by
        // it last: the state, though a setting, never changes the tables.
        {"string_cipher_state=12345\n", true},
        {"bdb_cipher_text=\"the other use\"\n", true},  // a key of the other use
    };
    for (const auto &c : cases) {
        // The file is replaced on each turn within one process, so a key kept from an earlier turn
        // would make later cases fail.
        WriteFile("/etc.defaults/dravcrypt.conf", c.file, 0600);
        // A nonzero code is set first because it reveals a reset to 0 as well as a new failure
        // code.
        QLIBCErrSetEx(0x7700, "caller.c", 7);
        std::string text = SzEncrypt(plain);
        // Keys absent from the file are no failure: the caller's code stays.
        EXPECT_EQ(QLIBCErrGet(), 0x7700) << c.file;
        EXPECT_EQ(text == builtIn, c.same) << c.file;
        EXPECT_EQ(SzDecrypt(text), plain) << c.file;
    }
    testsupport::LogCapture log;
    // A setting that is present but malformed fails the call and does not fall back to the
    // built-in key. The list has salts of seven and one characters, a salt with '*', a number with
    // a trailing letter, and 0x1ffffffff, which needs 33 bits.
    for (const char *bad :
         {"string_cipher_salt=toolong\n", "string_cipher_salt=a\n", "string_cipher_salt=\"a*\"\n",
          "string_cipher_state=12x\n", "string_cipher_state=0x1ffffffff\n"}) {
        WriteFile("/etc.defaults/dravcrypt.conf", bad, 0600);
        QLIBCErrSet(0);
        char out[64];
        EXPECT_EQ(QLIBCryptSzEncrypt(plain.c_str(), out, sizeof(out)), nullptr) << bad;
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BADTEXT) << bad;
    }
    // The pattern covers both the salt and the state setting, and one matching line from the loop
    // is enough.
    EXPECT_TRUE(
        log.Has("cipher_key\\.cpp:[0-9]+ string_cipher_s.* in "
                "/etc\\.defaults/dravcrypt\\.conf is malformed"));
}
