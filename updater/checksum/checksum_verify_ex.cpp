/*
 * Checks a directory against its checksum file, line by line up to the summary line or the end.
 * For a file line the tool's answer goes to the work file, a byte sample is compared, and then the
 * work file is compared with the line. Verified lines add to the totals that the summary must
 * match, and the first failure ends the run with its code. One fixed work file serves all lines,
 * so runs must not overlap.
 */
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/cxx/file.h"
#include "updater/checksum/checksum.h"
#include "updater/checksum/checksum_internal.h"
#include "updater/programs/programs.h"

using checksum::Decimal;
using checksum::Fields;

namespace {

struct Totals {
    uint32_t size = 0, sample = 0, bytesum = 0;
};

// The summary line: '#', "Dravcksum" and the three totals of the lines above.
bool SummaryMatches(const char *szLine, const Totals &t) {
    // Starts past the '#', so blanks between it and the word are optional.
    Fields fields(szLine + 1);
    std::string word, size, sample, bytesum;
    if (!fields.Next(&word) || word != "Dravcksum") return false;
    if (!fields.Next(&size) || !fields.Next(&sample) || !fields.Next(&bytesum)) return false;
    // Both sides wrap at 32 bits: sizes adding up to 4294967300 leave 4 in the total, and that
    // number in the summary also reads as 4.
    return Decimal(size) == static_cast<int32_t>(t.size) &&
           Decimal(sample) == static_cast<int32_t>(t.sample) &&
           Decimal(bytesum) == static_cast<int32_t>(t.bytesum);
}

// What the checksum tool says of one file, into the work file. Devices and
// FIFOs have no data and a link is taken by its own size, as the tool that
// made the checksum file took them. The tool runs without a shell: the name
// comes from the checksum file.
int AskTool(const std::string &path, const struct stat &st) {
    int status;
    if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        // A single argument, so that echo prints crc 0 and size 0 on one line, the form the
        // comparison reads.
        const char *argv[] = {"/bin/echo", "0 0", nullptr};
        status = UPDTRunToFile(argv, DRAV_CHECKSUM_WORK_FILE);
    } else if (S_ISLNK(st.st_mode)) {
        std::string answer = "0 " + std::to_string(static_cast<long>(st.st_size));
        const char *argv[] = {"/bin/echo", answer.c_str(), nullptr};
        status = UPDTRunToFile(argv, DRAV_CHECKSUM_WORK_FILE);
    } else {
        const char *argv[] = {DRAV_CHECKSUM_TOOL, "-o", "3", path.c_str(), nullptr};
        status = UPDTRunToFile(argv, DRAV_CHECKSUM_WORK_FILE);
    }
    return status == 0 ? 0 : DRAV_CKSUM_E_TOOL;
}

int VerifyFileLine(const char *szDir, const char *szLine, Totals *pTotals) {
    Fields fields(szLine);
    std::string crc, size, name, sample, bytesum;
    if (!fields.Next(&crc) || !fields.Next(&size) || !fields.Next(&name, checksum::kNameField) ||
        !fields.Next(&sample) || !fields.Next(&bytesum))
        return DRAV_CKSUM_E_MISMATCH;
    char path[256];
    snprintf(path, sizeof(path), "%s/%s", szDir, name.c_str());
    struct stat st;
    if (lstat(path, &st) != 0) return DRAV_CKSUM_E_STAT;
    if (int rc = AskTool(path, st); rc != 0) return rc;
    int offset = Decimal(sample), sum = 0, fileSize = 0;
    if (int rc = DRAVChecksumSampleGet(path, &offset, &sum, &fileSize); rc != 0) return rc;
    // Compared as numbers here, while the next check compares the size as text: 007 for a file of
    // 7 bytes passes here and fails there.
    if (Decimal(bytesum) != sum || Decimal(size) != fileSize) return DRAV_CKSUM_E_MISMATCH;
    if (int rc = DRAVChecksumCksumCompare(crc.c_str(), size.c_str()); rc != 0) return rc;
    // Added only once the line has passed, and as stored: the sample total sums the fields, not
    // the offsets.
    pTotals->size += static_cast<uint32_t>(Decimal(size));
    pTotals->sample += static_cast<uint32_t>(Decimal(sample));
    pTotals->bytesum += static_cast<uint32_t>(Decimal(bytesum));
    return 0;
}

}  // namespace

int DRAVChecksumVerifyEx(const char *szDir, int blSummaryRequired) {
    if (szDir == nullptr) return DRAV_CKSUM_E_NODIR;
    std::string file = std::string(szDir) + "/" + DRAV_CHECKSUM_FILE;
    using qlibc::file::Visit;
    Totals totals;
    bool verified = false, summary = false;
    int failed = 0;
    // The visitor can return only a Visit, so the code is kept aside until ReadLines reports the
    // failed visit.
    auto fail = [&failed](int code) {
        failed = code;
        return Visit::kFail;
    };
    int rc = qlibc::file::ReadLines(file.c_str(), [&](std::string_view line) {
        if (line[0] == '\0' || line[0] == '\n') return fail(DRAV_CKSUM_E_MISMATCH);
        const std::string text(line);
        if (text[0] == '#') {
            if (!SummaryMatches(text.c_str(), totals)) return fail(DRAV_CKSUM_E_MISMATCH);
            summary = true;
            // Lines after the summary are not read.
            return Visit::kStop;
        }
        if (int code = VerifyFileLine(szDir, text.c_str(), &totals); code != 0) return fail(code);
        verified = true;
        return Visit::kNext;
    });
    if (rc == QLIBC_E_OPEN) return DRAV_CKSUM_E_OPEN;
    if (rc == qlibc::file::kVisitFailed) return failed;
    // A file that could not be read to its end leaves files unverified.
    if (rc != 0) return DRAV_CKSUM_E_MISMATCH;
    if (blSummaryRequired && !summary) return DRAV_CKSUM_E_MISMATCH;
    // A checksum file without a verified file line, such as a summary alone, counts as a mismatch.
    return verified ? 0 : DRAV_CKSUM_E_MISMATCH;
}
