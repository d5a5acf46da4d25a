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

constexpr const char *kDir = "/tmp/scan";
constexpr const char *kConf = "/tmp/scan/scan.conf";
constexpr size_t kReaderChunk = 65536;  // the line reader's first buffer

// One line of `size` bytes, newline included, that holds no key of the tests.
std::string Filler(size_t size) {
    return "pad=" + std::string(size - 5, 'p') + "\n";
}

struct ReadCase {
    const char *name;
    std::string content;
    const char *key;
    int flags;
    int result;
    std::string value;  // when result > 0
};

void RunReads(const std::vector<ReadCase> &cases) {
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kConf, c.content);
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
    RunReads({
        {"suffix of another key", "xkey=1\nkey=2\n", "key", 0, 2, "2"},
        {"only as a suffix", "xkey=1\n", "key", 0, 0, ""},
        {"prefix of another key", "keyx=1\nkey=2\n", "key", 0, 2, "2"},
        {"inside a value", "a=key=1\n", "key", 0, 0, ""},
        {"inside a value, then the key", "a=key=1\nkey=3\n", "key", 0, 2, "3"},
        {"several times in one line", "a=key key key\nkey=7\n", "key", 0, 2, "7"},
        {"in a comment", "#key=1\n;key=2\n", "key", 0, 0, ""},
        {"in a comment, then the key", "#key=1\nkey=2\n", "key", 0, 2, "2"},
        {"a blank before the comment sign", " #key=1\n", "#key", 0, 2, "1"},
        {"in quotes", "x=1\n \"key\" = v \n", "key", 0, 2, "v"},
        {"a line of the key alone decides: no value", "key\nkey=4\n", "key", 0, 0, ""},
        {"last of three, the middle in a value", "key=1\nb=key=2\nkey=3\n", "key", 1, 2, "3"},
        {"the last one empty", "key=1\nkey=\n", "key", 1, 0, ""},
        {"empty key", "=1\n\"\"=2\n", "", 0, 2, "2"},
        // the edges of the file
        {"very start", "key=1\nother=2\n", "key", 0, 2, "1"},
        {"very end without newline", "other=2\nkey=9", "key", 0, 2, "9"},
        {"last match at the very end", "key=1\nkey=9", "key", 1, 2, "9"},
        {"the whole file", "key=5", "key", 0, 2, "5"},
        {"a key cut short at the end", "other=2\nke", "key", 0, 0, ""},
        {"empty file", "", "key", 0, 0, ""},
    });
}

TEST(FileScan, KeyAcrossTheReadersBuffer) {
    std::vector<ReadCase> cases;
    std::vector<std::string> names;
    // The key's line starts a few bytes before the end of the first buffer, or just
    // after it, so that the key, its '=' or its value is cut by the buffer's end.
    for (size_t at : {kReaderChunk - 8, kReaderChunk - 3, kReaderChunk - 2, kReaderChunk - 1,
                      kReaderChunk, kReaderChunk + 1}) {
        names.push_back("key line at " + std::to_string(at));
        cases.push_back({nullptr, Filler(at) + "key=split\nz=1\n", "key", 0, 6, "split"});
        names.push_back("key line at " + std::to_string(at) + ", last without newline");
        cases.push_back({nullptr, Filler(at) + "key=split", "key", 1, 6, "split"});
    }
    const std::string longValue(100000, 'v');
    names.push_back("a line longer than the buffer before the key");
    cases.push_back({nullptr, Filler(3 * kReaderChunk) + "key=1\n", "key", 0, 2, "1"});
    names.push_back("the key's own line longer than the buffer");
    cases.push_back({nullptr, "a=1\nkey=" + longValue + "\n", "key", 0, 100001, longValue});
    names.push_back("the key only in a long value");
    cases.push_back({nullptr, "a=" + std::string(kReaderChunk, 'v') + "key\n", "key", 0, 0, ""});
    for (size_t i = 0; i < cases.size(); ++i) cases[i].name = names[i].c_str();
    RunReads(cases);
}

TEST(FileScan, NulBytesInTheFile) {
    RunReads({
        {"NUL before the key in its line", "a\0key=1\nkey=2\n"s, "key", 0, 2, "2"},
        {"NUL between key and '='", "key\0=1\n"s, "key", 0, 0, ""},
        {"NUL lines around the key", "\0\0\n\0key\nkey=3\n\0"s, "key", 0, 2, "3"},
    });
}

TEST(FileScan, SectionHeaderAndPatternBytesElsewhere) {
    // The header that counts starts two bytes before the end of the first buffer.
    const std::string before = "x=[net]\n [net]\n[network]\nk=0\n";
    WriteFile(kConf,
              before + Filler(kReaderChunk - before.size() - 2) + "[net]\nk=v\n[net]\nk=w\n");
    QLIBSZHASH *hash = QLIBCSzHashAlloc(0);
    EXPECT_EQ(QLIBCFileGetSection(kConf, "net", &hash), 1) << "the first header of the name only";
    EXPECT_STREQ(QLIBCSzHashGetValue(hash, "k"), "v");
    QLIBCSzHashFree(hash);

    WriteFile(kConf, "#key=1\nxkey=2\n" + Filler(kReaderChunk - 1) + "key=3\nkey=4");
    char line[64];
    EXPECT_EQ(QLIBCFileGetLine(kConf, "key", line, sizeof(line), 0x2), 6);
    EXPECT_STREQ(line, "key=3");
    EXPECT_EQ(QLIBCFileGetLine(kConf, "key", line, sizeof(line), 0x1), 6);
    EXPECT_STREQ(line, "key=4");
    EXPECT_EQ(QLIBCFileGetLine(kConf, "=2", line, sizeof(line), 0x4), 7);
    EXPECT_STREQ(line, "xkey=2");
    EXPECT_EQ(QLIBCFileGetLine(kConf, "XKEY", line, sizeof(line), 0x402), 7);
    EXPECT_STREQ(line, "xkey=2");
}

TEST(FileScan, WritersChangeOnlyTheKeysLines) {
    auto set = [](const char *key) {
        return [key] { return QLIBCFileSetKeyValue(kConf, key, "9", nullptr); };
    };
    auto remove = [] { return QLIBCFileRemoveKey(kConf, "key"); };
    const std::string pad = Filler(kReaderChunk - 2);
    testsupport::RunGoldenCases(
        kConf,
        {
            {"suffix and prefix of other keys", "xkey=1\nkey=2\nkeyx=3\n", set("key"), 1,
             "xkey=1\nkey=9\nkeyx=3\n"},
            {"inside a value", "a=key=1\n", set("key"), 1, "a=key=1\nkey=9\n"},
            {"in a comment; later lines dropped", "#key=1\nkey=2\nkey=3", set("key"), 1,
             "#key=1\nkey=9\n"},
            {"the key alone as the last line", "other=1\nkey", set("key"), 1, "other=1\nkey=9\n"},
            {"absent, last line without newline", "a=1", set("key"), 1, "a=1\nkey=9\n"},
            {"very start", "key=1\nz=2\n", set("key"), 1, "key=9\nz=2\n"},
            {"NUL bytes kept", "a\0b=1\nkey=2\n\0tail\n"s, set("key"), 1,
             "a\0b=1\nkey=9\n\0tail\n"s},
            {"across the buffer", pad + "key=2\nz=1", set("key"), 1, pad + "key=9\nz=1"},
            {"remove: only the key's lines", "xkey=1\nkey=2\na=key\n#key\nkey=3", remove, 2,
             "xkey=1\na=key\n#key\n"},
            {"remove across the buffer", pad + "key=2\n" + pad + "key", remove, 2, pad + pad},
            {"remove: bytes only elsewhere", "xkey=1\na=key\n", remove, 0, "xkey=1\na=key\n",
             QLIBC_E_NOTFOUND},
        });
}
