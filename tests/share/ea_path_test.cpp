// Side-file paths of extended attributes: the "@eaDir" forms, the cut of long
// names with their check character, AppleDouble names and the hidden
// directories.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "core/cxx/owners.h"
#include "drav_share.h"

namespace {

std::string A(size_t n) {
    return std::string(n, 'a');
}

// Rows with type 1 join file name and stream by "@", type 0 puts the stream into a directory named
// after the file, and type 2 leaves the file name out. A name of 242 bytes, the "@" and the twelve
// letters of DravEAStream together make 255, the usual limit of a Linux file name.
TEST(EAPath, FormsOfTheSideFilePaths) {
    const struct {
        const char *what;
        // A row that leaves this out asks for the directory form.
        int type = 0;
        std::string path;
        const char *stream;
        // The cut rows keep 242 bytes in all: 250 letters become 241 and the check character,
        // while ".txt" survives as 237 + 1 + 4. The dot of ".longext" stands 158 bytes before the
        // end, so that name is cut like one without extension: 100 + 8 + 133 + 1.
        std::string result;
    } cases[] = {
        {.what = "file form",
         .type = 1,
         .path = "/volume1/share/dir/file",
         .stream = "DravEAStream",
         .result = "/volume1/share/dir/@eaDir/file@DravEAStream"},
        {.what = "directory form",
         .path = "/volume1/share/dir/file",
         .stream = "DravEAStream",
         .result = "/volume1/share/dir/@eaDir/file/DravEAStream"},
        {.what = "other type",
         .type = 2,
         .path = "/volume1/share/dir/file",
         .stream = "x",
         .result = "/volume1/share/dir/@eaDir/x"},
        {.what = "trailing slash",
         .path = "/volume1/share/",
         .stream = "s",
         .result = "/volume1/@eaDir/share/s"},
        {.what = "no directory",
         .type = 1,
         .path = "file",
         .stream = "DravResource",
         .result = "@eaDir/file@DravResource"},
        {.what = "at the root",
         .type = 1,
         .path = "/file",
         .stream = "s",
         .result = "/@eaDir/file@s"},
        {.what = "long name",
         .type = 1,
         .path = "/v/" + A(250),
         .stream = "s",
         .result = "/v/@eaDir/" + A(241) + "x@s"},
        {.what = "long name with extension",
         .type = 1,
         .path = "/v/" + A(246) + ".txt",
         .stream = "s",
         .result = "/v/@eaDir/" + A(237) + "].txt@s"},
        {.what = "just too long",
         .type = 1,
         .path = "/v/" + A(243),
         .stream = "s",
         .result = "/v/@eaDir/" + A(241) + "e@s"},
        {.what = "242 bytes stay",
         .type = 1,
         .path = "/v/" + A(242),
         .stream = "s",
         .result = "/v/@eaDir/" + A(242) + "@s"},
        {.what = "dot too far back",
         .type = 1,
         .path = "/v/" + A(100) + ".longext" + A(150),
         .stream = "s",
         .result = "/v/@eaDir/" + A(100) + ".longext" + A(133) + "t@s"},
        {.what = "directory form is not cut",
         .path = "/v/" + A(250),
         .stream = "s",
         .result = "/v/@eaDir/" + A(250) + "/s"},
        // Bytes of 0x80 and above make the sum negative; the remainder names one.
        {.what = "negative sum",
         .type = 1,
         .path = "/v/" + A(241) + std::string(9, '\xff'),
         .stream = "s",
         .result = "/v/@eaDir/" + A(241) + "#@s"},
    };
    for (const auto &c : cases) {
        char out[4096];
        // A failing row ends the test here, so the comparison below does not read a buffer that
        // was not filled.
        ASSERT_EQ(0, DRAVEAPathGet(c.type, c.path.c_str(), c.stream, out, sizeof(out))) << c.what;
        EXPECT_EQ(c.result, out) << c.what;
    }
}

TEST(EAPath, RoomAndRefusals) {
    const std::string path = "/volume1/share/dir/file";
    // 43 characters long: the directory form fits in 44 bytes and is refused at 43, the file form
    // is refused at 44 and fits in 45.
    const std::string dirForm = "/volume1/share/dir/@eaDir/file/DravEAStream";
    char out[4096];
    // The directory form needs its length and the NUL; the file form one more.
    EXPECT_EQ(0, DRAVEAPathGet(0, path.c_str(), "DravEAStream", out, dirForm.size() + 1));
    errno = 0;
    EXPECT_EQ(-1, DRAVEAPathGet(0, path.c_str(), "DravEAStream", out, dirForm.size()));
    EXPECT_EQ(0xC300, QLIBCErrGet());
    EXPECT_EQ(ENAMETOOLONG, errno);
    EXPECT_EQ(-1, DRAVEAPathGet(1, path.c_str(), "DravEAStream", out, dirForm.size() + 1));
    EXPECT_EQ(0, DRAVEAPathGet(1, path.c_str(), "DravEAStream", out, dirForm.size() + 2));
    // The path alone, 4093 bytes, would fit in the buffer; with "/@eaDir" and "/s" it is 4102 and
    // does not.
    const std::string huge = "/v/" + std::string(4090, 'b');
    EXPECT_EQ(-1, DRAVEAPathGet(0, huge.c_str(), "s", out, sizeof(out)));
    EXPECT_EQ(0xC300, QLIBCErrGet());
    // The unary plus turns the lambdas into plain function pointers, which gives the list one
    // element type. In turn they pass no path, no stream, an empty path and no buffer.
    for (auto call : {+[](char *o) { return DRAVEAPathGet(1, nullptr, "s", o, 64); },
                      +[](char *o) { return DRAVEAPathGet(1, "/a", nullptr, o, 64); },
                      +[](char *o) { return DRAVEAPathGet(1, "", "s", o, 64); },
                      +[](char *) { return DRAVEAPathGet(1, "/a", "s", nullptr, 64); }}) {
        // Cleared for each call, so that the code checked below comes from this call and not from
        // the one before.
        QLIBCErrSet(0);
        EXPECT_EQ(-1, call(out));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
    }

    // Type 1 gives the directory that holds the side files, type 0 the file's own directory inside
    // it. Type 5 acts like type 1 here, and a bare name yields a relative "@eaDir".
    ASSERT_EQ(0, DRAVEADirPathGet(1, "/volume1/share/dir/file", out, sizeof(out)));
    EXPECT_STREQ("/volume1/share/dir/@eaDir", out);
    ASSERT_EQ(0, DRAVEADirPathGet(0, "/volume1/share/", out, sizeof(out)));
    EXPECT_STREQ("/volume1/@eaDir/share", out);
    ASSERT_EQ(0, DRAVEADirPathGet(5, "file", out, sizeof(out)));
    EXPECT_STREQ("@eaDir", out);
    // The room is the directory form's for every type.
    EXPECT_EQ(-1, DRAVEADirPathGet(1, "/a/b", out, 11));
    EXPECT_EQ(0xC300, QLIBCErrGet());
    EXPECT_EQ(0, DRAVEADirPathGet(1, "/a/b", out, 12));
    EXPECT_STREQ("/a/@eaDir", out);
    errno = 0;
    EXPECT_EQ(-1, DRAVEADirPathGet(0, nullptr, out, 64));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(-1, DRAVEADirPathGet(0, "", out, 64));
    EXPECT_EQ(-1, DRAVEADirPathGet(0, "/a", nullptr, 64));
}

TEST(EAPath, AppleDoubleNames) {
    char out[4096];
    ASSERT_EQ(0, DRAVEAADPathGet("file", out, sizeof(out)));
    EXPECT_STREQ("._file", out);
    ASSERT_EQ(0, DRAVEAADPathGet("/volume1/share/dir/file", out, sizeof(out)));
    EXPECT_STREQ("/volume1/share/dir/._file", out);
    // The limit is on the last component with its prefix: "._" and 253 letters are 255 bytes, one
    // letter more is refused.
    ASSERT_EQ(0, DRAVEAADPathGet(("/v/" + A(253)).c_str(), out, sizeof(out)));
    EXPECT_EQ("/v/._" + A(253), out);
    errno = 0;
    EXPECT_EQ(-1, DRAVEAADPathGet(("/v/" + A(254)).c_str(), out, sizeof(out)));
    EXPECT_EQ(0xC300, QLIBCErrGet());
    // Unlike the side-file path above, this refusal leaves errno alone, so callers have to look at
    // the library's code.
    EXPECT_EQ(0, errno);
    // Six bytes hold "/v/._" and the NUL. The name is cut off and the call still returns 0, so
    // success does not prove that the whole name is there.
    ASSERT_EQ(0, DRAVEAADPathGet("/v/file", out, 6));
    EXPECT_STREQ("/v/._", out);
    EXPECT_EQ(-1, DRAVEAADPathGet(nullptr, out, 8));
    EXPECT_EQ(-1, DRAVEAADPathGet("f", out, 0));
    EXPECT_EQ(0x0D00, QLIBCErrGet());

    // The last argument picks the form: 1 is the AppleDouble name, 0 the "@eaDir" path. In this
    // call the trailing slash goes and "._" stands before the whole relative path, not before its
    // last component.
    ASSERT_EQ(0, DRAVEATypePathGet(1, "dir/file/", "s", out, sizeof(out), 1));
    EXPECT_STREQ("._dir/file", out);
    ASSERT_EQ(0, DRAVEATypePathGet(1, "/v/f", "s", out, sizeof(out), 0));
    EXPECT_STREQ("/v/@eaDir/f@s", out);
    // "._file" and its NUL need 7 bytes. Here a short buffer is an error, not a cut name as in
    // DRAVEAADPathGet.
    EXPECT_EQ(-1, DRAVEATypePathGet(1, "file", "s", out, 6, 1));
    EXPECT_EQ(0xC300, QLIBCErrGet());
    EXPECT_EQ(0, DRAVEATypePathGet(1, "file", "s", out, 7, 1));
    // Fields left out of a row are zero or null, and that missing argument is what the row tests.
    // A stream is demanded even for kind 1, whose result does not contain it.
    const struct {
        int type = 0;
        const char *path = nullptr, *stream = nullptr;
        char *out = nullptr;
        int cb = 0;
        unsigned kind = 0;
    } refused[] = {
        {.type = 1, .path = "f", .stream = "s", .out = out, .cb = 64, .kind = 2},
        {.path = "f", .stream = "s", .out = out, .cb = 64, .kind = 1},
        {.type = 1, .path = "", .stream = "s", .out = out, .cb = 64, .kind = 1},
        {.type = 1, .path = "f", .stream = "s", .cb = 64, .kind = 1},
        {.type = 1, .path = "f", .stream = "s", .out = out, .kind = 1},
        {.type = 1, .path = "f", .out = out, .cb = 64, .kind = 1},
        {.type = 1, .stream = "s", .out = out, .cb = 64},
    };
    for (const auto &r : refused) {
        QLIBCErrSet(0);
        EXPECT_EQ(-1, DRAVEATypePathGet(r.type, r.path, r.stream, r.out, r.cb, r.kind));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
    }
}

TEST(EAPath, HiddenDirectories) {
    // The comparison ignores case and one trailing slash. It looks at the last component of an
    // absolute path or at a bare name; "x/@eaDir", relative with a directory in front, does not
    // count as hidden.
    const struct {
        const char *path;
        int hidden;
    } cases[] = {
        {"/volume1/share/@EADIR/", 1},
        {"/volume1/share/@eaDir", 1},
        {"@tmp", 1},
        {"@TMP", 1},
        {"x/@eaDir", 0},
        {".@eaDir", 0},
        {"/volume1/@tmp/x", 0},
        {"eaDir", 0},
        {"", 0},
        {"/", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(c.hidden, DRAVEAIsHiddenDir(c.path)) << c.path;
    // The result for null is -1, which is true in a condition, so callers should compare with 1.
    EXPECT_EQ(-1, DRAVEAIsHiddenDir(nullptr));
    EXPECT_EQ(1, EAIsHiddenName("@eaDir"));
    EXPECT_EQ(0, EAIsHiddenName("tmp"));
    EXPECT_EQ(0, EAIsHiddenName(".x"));
    EXPECT_EQ(-1, EAIsHiddenName(nullptr));

    qlibc::SzListPtr list(QLIBCSzListAlloc(64));
    // The push may return any number from 0 up on success; the conditional folds these into 0 for
    // the assertion.
    ASSERT_EQ(0, QLIBCSzListPush(qlibc::InOut(list), "first") < 0 ? -1 : 0);
    ASSERT_EQ(0, DRAVEAHiddenDirListGet(qlibc::InOut(list)));
    // The names are appended behind what the list already holds: "first" keeps index 0 and the two
    // hidden names take 1 and 2.
    ASSERT_EQ(3, list->nItem);
    EXPECT_STREQ("@eaDir", QLIBCSzListGet(list.get(), 1));
    EXPECT_STREQ("@tmp", QLIBCSzListGet(list.get(), 2));
    EXPECT_EQ(-1, DRAVEAHiddenDirListGet(nullptr));
    // A valid place that holds no list is refused as well; the function does not allocate one.
    QLIBSZLIST *none = nullptr;
    EXPECT_EQ(-1, DRAVEAHiddenDirListGet(&none));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

}  // namespace
