/*
 * Finds the device of one layer of a space by reading the status file line by line until an entry
 * matches the wanted reference or space path. The file is opened through
 * DRAVVirtualSpaceLayerOpen, which takes the exclusive lock even for reading, so a caller must not
 * hold that lock already. The outcome is kept in one code, which becomes the caller's error only
 * after the file and the lock are closed.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/file.h"
#include "core/cxx/fixed.h"
#include "core/cxx/text.h"
#include "storage/vspace/vspace_internal.h"

namespace {

bool Blank(std::string_view line) {
    return qlibc::TrimBlanks(line).empty();
}

}  // namespace

int DRAVVirtualSpaceLayerPathGet(int type, const VSPACE_LAYER_REF *pRef, char *szPath, int cbPath) {
    using namespace drav::vspace;
    if (pRef == nullptr || (pRef->szReference == nullptr && pRef->szSpacePath == nullptr) ||
        szPath == nullptr || cbPath <= 0)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    const char *layer = LayerName(type);
    if (layer == nullptr) {
        QLIBC_LOG(LOG_ERR, "Unknown vspace type: %d ", type);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // The reference wins when both are given; the path is then not compared at all.
    const char *item = pRef->szReference != nullptr ? "REFERENCE" : "SPACE";
    const char *wanted = pRef->szReference != nullptr ? pRef->szReference : pRef->szSpacePath;
    FILE *lock = nullptr;
    FILE *fp = DRAVVirtualSpaceLayerOpen(&lock, "r");
    if (fp == nullptr) return QLIBC_FAIL(QLIBC_E_SYSCALL);
    // A line that does not parse may be the one asked for: it decides the
    // answer only when no other line holds the entry.
    int code = drav::storage::kErrNoEntry;
    bool badLine = false;
    qlibc::file::LineReader reader(fp);
    std::string_view line;
    while (code == drav::storage::kErrNoEntry && reader.Next(&line)) {
        if (Blank(line)) continue;
        std::string key, entry;
        qlibc::SzHashPtr hash;
        int rc = QLIBC_E_BADTEXT;
        if (SplitLine(line, &key, &entry))
            rc = ParseEntry(entry, &hash);
        else
            QLIBC_ERR(rc);
        // Running out of memory says nothing about the line, so the search ends here instead of
        // marking the entry as bad.
        if (rc == QLIBC_E_NOMEM) {
            code = rc;
            break;
        }
        if (rc != 0) {
            std::string text(qlibc::WithoutNewline(line));
            QLIBC_LOG(LOG_ERR, "failed to parse config entry: [%s] " QLIBC_ERR_STATE_FMT,
                      text.c_str(), QLIBC_ERR_STATE_ARGS);
            badLine = true;
            continue;
        }
        const char *value = QLIBCSzHashGetValue(hash.get(), item);
        if (value == nullptr || strcmp(value, wanted) != 0) continue;
        // The first matching entry settles the answer: code moves off kErrNoEntry in each branch
        // and the loop stops, even where the layer has no device (QLIBC_E_NOTFOUND) or the path
        // does not fit (QLIBC_E_BUFFER).
        const char *dev = QLIBCSzHashGetValue(hash.get(), layer);
        if (dev == nullptr || dev[0] == '\0')
            code = QLIBC_E_NOTFOUND;
        else if (!qlibc::CopyWhole(szPath, static_cast<size_t>(cbPath), dev))
            code = QLIBC_E_BUFFER;
        else
            code = 0;
    }
    DRAVVirtualSpaceLayerClose(fp, &lock);
    if (code == drav::storage::kErrNoEntry && badLine) code = drav::storage::kErrBadEntry;
    // Set last, so that closing and unlocking cannot replace the error the caller reads.
    if (code != 0) return QLIBC_FAIL(code);
    return 0;
}
