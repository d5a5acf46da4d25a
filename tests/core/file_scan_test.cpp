// The readers and writers look for a key's bytes before they look at lines: the
// cases where the bytes stand in a line that is not the key's line, at the edges of
// the file, across the reader's buffer and beside NUL bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/qlibc.h"
#include "support/conf_cases.h"
#include "support/files.h"

using namespace std::string_literals;
using testsupport::GoldenCase;
using testsupport::WriteFile;

namespace {

// Puts a key's bytes where a plain byte search would hit them although the line is not the key's,
// and checks that the calls still settle on the right line. RunReads writes each row's content,
// reads one key and compares the value; the writers go through a table of contents before and
// after. Tables built in loops keep their names, and where needed their keys, in separate vectors,
// and the rows get pointers into these only once the vectors are complete.
constexpr const char *kDir = "/tmp/scan";
constexpr const char *kConf = "/tmp/scan/scan.conf";
// The offsets below are worked out from this size, so if the reader's first buffer changes, this
// must follow or the keys no longer fall on its edge.
constexpr size_t kReaderChunk = 16384;  // the line reader's first buffer

// One line of `size` bytes, newline included, that holds no key of the tests.
std::string Filler(size_t size) {
    // The 5 bytes are "pad=" and the newline, so size must be at least 5: Filler(5) is an empty
    // pad line, while a smaller size would wrap round to a huge unsigned count.
    return "pad=" + std::string(size - 5, 'p') + "\n";
}

// The name and key are borrowed pointers, so whatever they point to must outlive the run. A row
// that gives no result expects the key not to be found.
struct ReadCase {
    const char *name;
    std::string content = {};
    const char *key;
    int flags = 0;
    int result = 0;
    std::string value = {};  // when result > 0
};

// Only a found value or the not-found code can be expected here; a row for another failure needs a
// test of its own.
void RunReads(const std::vector<ReadCase> &cases) {
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kConf, c.content);
        // A new buffer for each row, so no earlier value can be mistaken for this one, and large
        // enough for the longest value tested, 100001 bytes with its NUL.
        std::vector<char> value(200000, 'X');
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCFileGetKeyValue(kConf, c.key, value.data(), static_cast<int>(value.size()),
                                       c.flags),
                  c.result);
        if (c.result > 0)
            EXPECT_EQ(std::string(value.data(), static_cast<size_t>(c.result) - 1), c.value);
        else
            EXPECT_EQ(QLIBCErrGet(), QLIBC_E_NOTFOUND);
    }
}

}  // namespace

TEST(FileScan, KeyBytesOutsideTheKeysLineAndAtTheFilesEdges) {
    // The first line whose key matches decides, or the last with flag 1, and there is no falling
    // back: "key" before key=4 gives not found, and so does an empty last line after key=1. For
    // the empty key, =1 does not count because leading '=' signs are skipped, while the quoted
    // empty key in the next line does.
    RunReads({
        {.name = "suffix of another key",
         .content = "xkey=1\nkey=2\n",
         .key = "key",
         .result = 2,
         .value = "2"},
        {.name = "only as a suffix", .content = "xkey=1\n", .key = "key"},
        {.name = "prefix of another key",
         .content = "keyx=1\nkey=2\n",
         .key = "key",
         .result = 2,
         .value = "2"},
        {.name = "inside a value", .content = "a=key=1\n", .key = "key"},
        {.name = "inside a value, then the key",
         .content = "a=key=1\nkey=3\n",
         .key = "key",
         .result = 2,
         .value = "3"},
        {.name = "several times in one line",
         .content = "a=key key key\nkey=7\n",
         .key = "key",
         .result = 2,
         .value = "7"},
        {.name = "in a comment", .content = "#key=1\n;key=2\n", .key = "key"},
        {.name = "in a comment, then the key",
         .content = "#key=1\nkey=2\n",
         .key = "key",
         .result = 2,
         .value = "2"},
        {.name = "a blank before the comment sign",
         .content = " #key=1\n",
         .key = "#key",
         .result = 2,
         .value = "1"},
        {.name = "in quotes",
         .content = "x=1\n \"key\" = v \n",
         .key = "key",
         .result = 2,
         .value = "v"},
        {.name = "a line of the key alone decides: no value",
         .content = "key\nkey=4\n",
         .key = "key"},
        {.name = "last of three, the middle in a value",
         .content = "key=1\nb=key=2\nkey=3\n",
         .key = "key",
         .flags = 1,
         .result = 2,
         .value = "3"},
        {.name = "the last one empty", .content = "key=1\nkey=\n", .key = "key", .flags = 1},
        {.name = "empty key", .content = "=1\n\"\"=2\n", .key = "", .result = 2, .value = "2"},
        // the edges of the file
        {.name = "very start",
         .content = "key=1\nother=2\n",
         .key = "key",
         .result = 2,
         .value = "1"},
        {.name = "very end without newline",
         .content = "other=2\nkey=9",
         .key = "key",
         .result = 2,
         .value = "9"},
        {.name = "last match at the very end",
         .content = "key=1\nkey=9",
         .key = "key",
         .flags = 1,
         .result = 2,
         .value = "9"},
        {.name = "the whole file", .content = "key=5", .key = "key", .result = 2, .value = "5"},
        {.name = "a key cut short at the end", .content = "other=2\nke", .key = "key"},
        {.name = "empty file", .key = "key"},
    });
}

TEST(FileScan, KeyAcrossTheReadersBuffer) {
    std::vector<ReadCase> cases;
    std::vector<std::string> names;
    // The key's line starts a few bytes before the end of the first read, or just
    // after it, so that the key, its '=' or its value is cut by the read's end;
    // and so at the end of the second, which follows an unfinished line.
    for (size_t at : {kReaderChunk - 8, kReaderChunk - 3, kReaderChunk - 2, kReaderChunk - 1,
                      kReaderChunk, kReaderChunk + 1, 2 * kReaderChunk - 2, 2 * kReaderChunk}) {
        // With at = 16382 the filler takes bytes 0 to 16381, so the first read of 16384 bytes ends
        // after "ke"; at 16381 it ends after the whole key, and at 16376 inside the value.
        names.push_back("key line at " + std::to_string(at));
        // The name stays null until the loop at the end fills it in. The result 6 is the five
        // letters of split and the NUL.
        cases.push_back({nullptr, Filler(at) + "key=split\nz=1\n", "key", 0, 6, "split"});
        names.push_back("key line at " + std::to_string(at) + ", last without newline");
        // The same place with nothing after the value, searched for the last match, so the end of
        // the file has to close the line.
        cases.push_back({nullptr, Filler(at) + "key=split", "key", 1, 6, "split"});
    }
    const std::string longValue(100000, 'v');
    names.push_back("a line longer than the buffer before the key");
    // One line of three buffers' length, so the reader must get past a line that its first buffer
    // cannot hold.
    cases.push_back({nullptr, Filler(3 * kReaderChunk) + "key=1\n", "key", 0, 2, "1"});
    names.push_back("the key's own line longer than the buffer");
    cases.push_back({nullptr, "a=1\nkey=" + longValue + "\n", "key", 0, 100001, longValue});
    names.push_back("the key only in a long value");
    // The bytes lie beyond the first buffer but inside the value of a, so finding them must not
    // count as finding the key.
    cases.push_back({nullptr, "a=" + std::string(kReaderChunk, 'v') + "key\n", "key", 0, 0, ""});
    // Done after the last push_back: a growing vector moves its strings, and a pointer to a short
    // one, stored inside the string object itself, would then dangle.
    for (size_t i = 0; i < cases.size(); ++i) cases[i].name = names[i].c_str();
    RunReads(cases);
}

TEST(FileScan, KeyAtEachPlaceOfTheScansRuns) {
    // The key's bytes are looked for in runs of many positions, the rest of a
    // buffer's lines after the last whole run on its own: the key's line at each
    // offset near the start, with each length of what follows, beside lines that
    // hold its first, middle and last bytes in their places but not the key.
    const std::string near = "a=kxx0mxx9\nkxx0mxx9=1\nkey0mid8=2\n";
    std::vector<ReadCase> cases;
    std::vector<std::string> names;
    // The offset counts from the end of the 33 bytes of near, which open every file, so the key's
    // line really starts at 33 to 332.
    for (size_t at = 0; at < 300; ++at) {
        for (size_t after : {0, 1, 9, 64, 127, 128, 200}) {
            // Filler cannot make a line shorter than 5 bytes, so the smallest offsets are made of
            // empty lines instead.
            const std::string before = at < 5 ? std::string(at, '\n') : Filler(at);
            names.push_back("key line at " + std::to_string(at) + ", then " +
                            std::to_string(after));
            // The '#' run is a comment line without newline, so it changes only how many bytes
            // follow the key's line. The earlier lines share the key's k, m and 9 in their places,
            // or differ from it in the last byte alone.
            cases.push_back({nullptr, near + before + "key0mid9=v\n" + std::string(after, '#'),
                             "key0mid9", 0, 2, "v"});
        }
    }
    for (size_t i = 0; i < cases.size(); ++i) cases[i].name = names[i].c_str();
    RunReads(cases);
}

TEST(FileScan, KeysOfEachLengthBesideOnesThatDifferInOneByte) {
    // A key's inside is compared after its first, middle and last bytes are
    // found in place: keys of each length, beside keys that differ from them
    // in one byte of that inside, the key's line before them or last.
    std::vector<ReadCase> cases;
    // The keys are kept here because a row stores only a pointer to its key.
    std::vector<std::string> names, keys;
    // A key of 2 bytes has no inside, so near stays empty and both of its rows hold the key's line
    // alone.
    for (size_t len = 2; len <= 40; ++len) {
        std::string key;
        for (size_t k = 0; k < len; ++k) key += static_cast<char>('a' + k % 26);
        std::string near;
        // Runs over the inside only, leaving the first and last bytes as they are: for abcde the
        // neighbours are aZcde, abZde and abcZe.
        for (size_t k = 1; k + 1 < len; ++k) {
            std::string other = key;
            // The key is made of small letters, so a capital differs from it at any place.
            other[k] = 'Z';
            near += other + "=no\n";
        }
        for (bool last : {true, false}) {
            names.push_back("a key of " + std::to_string(len) + (last ? ", last" : ", first"));
            std::string content = last ? near + key + "=v\n" : key + "=v\n" + near;
            // The key is left null for now, since the vector of keys is still growing.
            cases.push_back({nullptr, content, nullptr, 0, 2, "v"});
        }
        keys.push_back(key);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        cases[i].name = names[i].c_str();
        // Each key has two rows, so rows 0 and 1 use keys[0], rows 2 and 3 keys[1]. This must stay
        // in step with the number of rows the inner loop adds.
        cases[i].key = keys[i / 2].c_str();
    }
    RunReads(cases);
}

TEST(FileScan, NulBytesInTheFile) {
    // The s suffix builds strings of the literal's full length; without it they would end at the
    // first NUL. A NUL is an ordinary byte of the line, so one beside the key's letters makes it a
    // different key.
    RunReads({
        {.name = "NUL before the key in its line",
         .content = "a\0key=1\nkey=2\n"s,
         .key = "key",
         .result = 2,
         .value = "2"},
        {.name = "NUL between key and '='", .content = "key\0=1\n"s, .key = "key"},
        {.name = "NUL lines around the key",
         .content = "\0\0\n\0key\nkey=3\n\0"s,
         .key = "key",
         .result = 2,
         .value = "3"},
    });
}

TEST(FileScan, SectionHeaderAndPatternBytesElsewhere) {
    // The header that counts starts two bytes before the end of the first buffer.
    const std::string before = "x=[net]\n [net]\n[network]\nk=0\n";
    // Three near misses come first: the header inside a value, after a blank, and as the start of
    // a longer name. The filler then brings the real one to byte 16382, so the first buffer ends
    // after "[n".
    WriteFile(kConf,
              before + Filler(kReaderChunk - before.size() - 2) + "[net]\nk=v\n[net]\nk=w\n");
    QLIBSZHASH *hash = QLIBCSzHashAlloc(0);
    EXPECT_EQ(QLIBCFileGetSection(kConf, "net", &hash), 1) << "the first header of the name only";
    // Neither the 0 under [network] nor the w under the second [net] may end up here.
    EXPECT_STREQ(QLIBCSzHashGetValue(hash, "k"), "v");
    QLIBCSzHashFree(hash);

    // The first two lines are 14 bytes and the filler 16383, so key=3 starts at 16397, past the
    // first buffer, and key=4 ends the file without a newline.
    WriteFile(kConf, "#key=1\nxkey=2\n" + Filler(kReaderChunk - 1) + "key=3\nkey=4");
    char line[64];
    // The prefix flag passes over xkey=2, which would match anywhere in a line, and the comment
    // does not count.
    EXPECT_EQ(QLIBCFileGetLine(kConf, "key", line, sizeof(line), 0x2), 6);
    EXPECT_STREQ(line, "key=3");
    EXPECT_EQ(QLIBCFileGetLine(kConf, "key", line, sizeof(line), 0x1), 6);
    EXPECT_STREQ(line, "key=4");
    // The commented line ends in =1 and the later ones in 3 and 4, so only xkey=2 fits the suffix.
    EXPECT_EQ(QLIBCFileGetLine(kConf, "=2", line, sizeof(line), 0x4), 7);
    EXPECT_STREQ(line, "xkey=2");
    EXPECT_EQ(QLIBCFileGetLine(kConf, "XKEY", line, sizeof(line), 0x402), 7);
    EXPECT_STREQ(line, "xkey=2");
}

TEST(FileScan, WritersChangeOnlyTheKeysLines) {
    auto set = [](const char *key) {
        // Captures the pointer by value; it is given string literals, which outlive the table.
        return [key] { return QLIBCFileSetKeyValue(kConf, key, "9", nullptr); };
    };
    auto remove = [] { return QLIBCFileRemoveKey(kConf, "key"); };
    // Two bytes short of the buffer, so that in the rows that use it the first read ends after
    // "ke".
    const std::string pad = Filler(kReaderChunk - 2);
    // Setting rewrites the key's first line, drops its later ones and still returns 1; a line of
    // the key alone counts as the key's line too. An absent key is added at the end, after a
    // newline if the last line lacks one. Removing returns the number of lines taken out, so key=2
    // and a bare key give 2, and with none to take out the file stays as it was.
    testsupport::RunGoldenCases(kConf, {
                                           {.name = "suffix and prefix of other keys",
                                            .before = "xkey=1\nkey=2\nkeyx=3\n",
                                            .op = set("key"),
                                            .result = 1,
                                            .after = "xkey=1\nkey=9\nkeyx=3\n"},
                                           {.name = "inside a value",
                                            .before = "a=key=1\n",
                                            .op = set("key"),
                                            .result = 1,
                                            .after = "a=key=1\nkey=9\n"},
                                           {.name = "in a comment; later lines dropped",
                                            .before = "#key=1\nkey=2\nkey=3",
                                            .op = set("key"),
                                            .result = 1,
                                            .after = "#key=1\nkey=9\n"},
                                           {.name = "the key alone as the last line",
                                            .before = "other=1\nkey",
                                            .op = set("key"),
                                            .result = 1,
                                            .after = "other=1\nkey=9\n"},
                                           {.name = "absent, last line without newline",
                                            .before = "a=1",
                                            .op = set("key"),
                                            .result = 1,
                                            .after = "a=1\nkey=9\n"},
                                           {.name = "very start",
                                            .before = "key=1\nz=2\n",
                                            .op = set("key"),
                                            .result = 1,
                                            .after = "key=9\nz=2\n"},
                                           {.name = "NUL bytes kept",
                                            .before = "a\0b=1\nkey=2\n\0tail\n"s,
                                            .op = set("key"),
                                            .result = 1,
                                            .after = "a\0b=1\nkey=9\n\0tail\n"s},
                                           {.name = "across the buffer",
                                            .before = pad + "key=2\nz=1",
                                            .op = set("key"),
                                            .result = 1,
                                            .after = pad + "key=9\nz=1"},
                                           {.name = "remove: only the key's lines",
                                            .before = "xkey=1\nkey=2\na=key\n#key\nkey=3",
                                            .op = remove,
                                            .result = 2,
                                            .after = "xkey=1\na=key\n#key\n"},
                                           {.name = "remove across the buffer",
                                            .before = pad + "key=2\n" + pad + "key",
                                            .op = remove,
                                            .result = 2,
                                            .after = pad + pad},
                                           {.name = "remove: bytes only elsewhere",
                                            .before = "xkey=1\na=key\n",
                                            .op = remove,
                                            .after = "xkey=1\na=key\n",
                                            .err = QLIBC_E_NOTFOUND},
                                       });
}
