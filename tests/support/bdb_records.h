// Record-database helpers for tests: keys and values as std::string.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/qlibc.h"

namespace testsupport {

using Record = std::pair<std::string, std::string>;

inline int BdbSet(QLIBBDB *db, const std::string &key, const std::string &value) {
    return QLIBCBdbSet(db, key.data(), static_cast<int>(key.size()), value.data(),
                       static_cast<int>(value.size()));
}

// The value of key, or nullptr-like "" with false when the get fails.
inline bool BdbGet(QLIBBDB *db, const std::string &key, std::string *value) {
    void *buf = nullptr;
    int cb = 0;
    int r = QLIBCBdbGet(db, key.data(), static_cast<int>(key.size()), &buf, &cb);
    if (r == 0) value->assign(static_cast<char *>(buf), static_cast<size_t>(cb));
    QLIBCBdbFree(buf);
    return r == 0;
}

// Reads on in the handle's current mode until the cursor fails (at most limit
// records, so that a walk that would not end fails the test instead of hanging).
// For QLIBBDB_CURSOR_SET, from is the position.
inline std::vector<Record> BdbWalk(QLIBBDB *db, int skip, const std::string &from = "",
                                   size_t limit = 100000) {
    std::vector<Record> out;
    void *key = nullptr;
    int cbKey = 0;
    if (!from.empty()) {
        key = malloc(from.size());
        from.copy(static_cast<char *>(key), from.size());
        cbKey = static_cast<int>(from.size());
    }
    void *value = nullptr;
    int cbValue = 0;
    while (out.size() < limit && QLIBCBdbCursorGet(db, skip, &key, &cbKey, &value, &cbValue) == 0)
        out.emplace_back(std::string(static_cast<char *>(key), static_cast<size_t>(cbKey)),
                         std::string(static_cast<char *>(value), static_cast<size_t>(cbValue)));
    QLIBCBdbFree(key);
    QLIBCBdbFree(value);
    return out;
}

}  // namespace testsupport
