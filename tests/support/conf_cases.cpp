/*
 * Fills and reads back string hashes, and runs file-writing operations against expected bytes.
 * RunGoldenCases starts each case from a known file state and error code, so that no case leans on
 * the one before.
 */
#include "support/conf_cases.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/dir_state.h"
#include "support/files.h"

namespace testsupport {

TestHash::TestHash(const Pairs &pairs) : p(QLIBCSzHashAlloc(512)) {
    for (const auto &[k, v] : pairs) EXPECT_GE(QLIBCSzHashSetValue(&p, k.c_str(), v.c_str()), 0);
}

TestHash::~TestHash() {
    QLIBCSzHashFree(p);
}

Pairs TestHash::Items() const {
    Pairs m;
    // A slot without a key is free. The map sorts by key, so slot order is lost here; Lines keeps
    // it.
    for (int i = 0; i < p->nSlot; ++i)
        if (p->slot[i].key != nullptr) m[p->slot[i].key] = p->slot[i].value;
    return m;
}

std::string TestHash::Lines(const char *format) const {
    std::string out;
    char line[1024];
    for (int i = 0; i < p->nSlot; ++i) {
        if (p->slot[i].key == nullptr) continue;
        // The format must take two strings, key then value; a line is cut at 1023 characters.
        snprintf(line, sizeof(line), format, p->slot[i].key, p->slot[i].value);
        out += line;
    }
    return out;
}

void RunGoldenCases(const std::string &path, const std::vector<GoldenCase> &cases) {
    const std::filesystem::path file(path);
    const std::string dir = file.parent_path();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MakeDirs(dir);
        (void)unlink(path.c_str());
        if (c.before) WriteFile(path, *c.before);
        // Cleared so that a code left by an earlier case cannot pass for this one's.
        QLIBCErrSet(0);
        EXPECT_EQ(c.op(), c.result);
        if (c.result <= 0) {
            EXPECT_EQ(QLIBCErrGet(), c.err);
        }
        bool exists = Exists(path);
        EXPECT_EQ(exists ? ReadFile(path) : "(missing)", c.after);
        EXPECT_EQ(DirNames(dir),
                  exists ? std::vector<std::string>{file.filename()} : std::vector<std::string>{});
    }
}

}  // namespace testsupport
