/*
 * Turns the native attributes of a source file into side streams of a destination.
 * EACopyXattrToStream first gathers the attributes in memory, setting the Finder information and
 * the resource fork apart from the rest. Only then does it write: WriteAttributes stores the rest
 * in the attribute stream, and WriteResource lays out the other two as one resource stream. Both
 * streams are truncated on open, so nothing is merged with older content.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cxx/owners.h"
#include "drav/share_owners.h"
#include "share/ea/ea_internal.h"
#include "share/ea/eas_internal.h"

namespace {

constexpr uint32_t kForkAt = 82;
constexpr char kFiller[] = "DRAVONIX        ";

// The resource stream of the destination: the 84-byte two-entry header, the
// Finder information at 50 and the fork at 82.
int WriteResource(const char *szDst, const std::string &finder, const std::string &fork) {
    qlibc::Fd fd(
        DRAVEAOpen(DRAV_EA_PATH_FILE, szDst, DRAV_EA_RESOURCE, O_RDWR | O_CREAT | O_TRUNC));
    if (!fd.Ok()) {
        QLIBC_LOG(LOG_ERR, QLIBC_ERR_STATE_FMT "Fail to open dravresource(%s). %m",
                  QLIBC_ERR_STATE_ARGS, szDst);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    // The fields fill only the first 50 bytes: 26, then two entries of 12 (id, offset, length).
    // The zeros from 50 to 83 are covered by the later writes, and they keep the file at 84 bytes
    // when the fork is empty.
    constexpr size_t kResourceHeader = 84;
    unsigned char head[kResourceHeader] = {};
    drav::eas::Put32(head, drav::eas::kMagic);
    drav::eas::Put32(head + 4, drav::eas::kVersion);
    // The name fills bytes 8 to 23; the literal's closing NUL is left out.
    memcpy(head + 8, kFiller, 16);
    drav::eas::Put16(head + 24, 2);
    drav::eas::Put32(head + 26, drav::eas::kFinderInfoId);
    drav::eas::Put32(head + 30, drav::eas::kFinderInfoOffset);
    drav::eas::Put32(head + 34, drav::eas::kFinderInfoOnly);
    drav::eas::Put32(head + 38, drav::eas::kResourceForkId);
    drav::eas::Put32(head + 42, kForkAt);
    drav::eas::Put32(head + 46, static_cast<uint32_t>(fork.size()));
    // Cut or zero-padded to the exact length the header states, so a missing value becomes all
    // zeros.
    std::string info = finder.substr(0, drav::eas::kFinderInfoOnly);
    info.resize(drav::eas::kFinderInfoOnly, '\0');
    // The fork must come after the header, whose last two bytes overlap the fork's start at 82. A
    // fork of 10 bytes ends the file at 92.
    if (!qlibc::WriteAll(fd.Get(), head, sizeof(head)) ||
        lseek(fd.Get(), drav::eas::kFinderInfoOffset, SEEK_SET) < 0 ||
        !qlibc::WriteAll(fd.Get(), info.data(), info.size()) ||
        lseek(fd.Get(), kForkAt, SEEK_SET) < 0 ||
        !qlibc::WriteAll(fd.Get(), fork.data(), fork.size()))
        return QLIBC_FAIL(QLIBC_E_WRITE);
    return 0;
}

// The other attributes into the destination's attribute stream, made anew.
int WriteAttributes(const char *szDst,
                    const std::vector<std::pair<std::string, std::string>> &attrs) {
    qlibc::Fd fd(
        DRAVEAOpen(DRAV_EA_PATH_FILE, szDst, DRAV_EA_STREAM_NAME, O_RDWR | O_CREAT | O_TRUNC));
    drav::EAStreamPtr h(fd.Ok() ? DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_WRITE) : nullptr);
    if (h == nullptr) {
        QLIBC_LOG(LOG_ERR, QLIBC_ERR_STATE_FMT "Fail to open eastream(%s). %m",
                  QLIBC_ERR_STATE_ARGS, szDst);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    // Each attribute is flushed before the next; the first failure ends the loop, with the earlier
    // ones already handed over.
    for (const auto &[name, value] : attrs) {
        if (DRAVEASWrite(h.get(), name.c_str(), value.data(), static_cast<uint32_t>(value.size()),
                         0, 0) < 0 ||
            DRAVEASFlush(h.get()) != 0) {
            QLIBC_LOG(LOG_ERR, QLIBC_ERR_STATE_FMT "Fail to write eastream(%s). %m",
                      QLIBC_ERR_STATE_ARGS, szDst);
            return QLIBC_FAIL(QLIBC_E_WRITE);
        }
    }
    return 0;
}

}  // namespace

int EACopyXattrToStream(const char *szSrc, const char *szDst) {
    std::optional<std::string> finder, fork;
    std::vector<std::pair<std::string, std::string>> attrs;
    int failed = drav::ea::ForEachXattr(szSrc, [&](const char *szName, const char *pValue, int cb) {
        bool isFinder = strcmp(szName, drav::ea::kFinderInfoName) == 0;
        try {
            std::string value(pValue, static_cast<size_t>(cb));
            if (isFinder || strcmp(szName, drav::ea::kResourceForkName) == 0)
                (isFinder ? finder : fork).emplace(std::move(value));
            else
                attrs.emplace_back(szName, std::move(value));
        } catch (const std::bad_alloc &) {
            // Giving false makes ForEachXattr count this value as not taken, so the whole copy
            // still ends in -1.
            QLIBC_ERR(QLIBC_E_BUFFER);
            return false;
        }
        return true;
    });
    if (failed < 0) return -1;
    if (!attrs.empty() && WriteAttributes(szDst, attrs) != 0) return -1;
    // With neither value present the resource stream is not opened at all; with one, the other is
    // written as empty.
    if ((finder || fork) &&
        WriteResource(szDst, finder.value_or(std::string()), fork.value_or(std::string())) != 0)
        return -1;
    // What could be read is written even when some values failed: failed == 2 stores the rest and
    // still gives -1.
    return failed == 0 ? 0 : -1;
}
