/*
 * Passes drive requests to the kernel as ioctls, or answers them from files kept per device. On
 * the fixture side each operation takes the same path: it finds the device's directory from the
 * descriptor, builds a key from the request's bytes, records the request, looks up the key's
 * answer files and copies them into the caller's buffers. Nothing is remembered between calls, so
 * the same request gets the same answer until the files change.
 */
#include "core/platform/drive_cmd.h"

#include <linux/hdreg.h>
#include <scsi/scsi_ioctl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/child.h"
#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
#include "core/platform/seam.h"

namespace qlibc::platform {
namespace {

int RealIdentity(int fd, unsigned char pIdentity[512]) {
    return ioctl(fd, HDIO_GET_IDENTITY, pIdentity);
}
int RealDriveCmd(int fd, unsigned char *pArgs) {
    return ioctl(fd, HDIO_DRIVE_CMD, pArgs);
}
int RealSgIo(int fd, sg_io_hdr_t *pHdr) {
    return ioctl(fd, SG_IO, pHdr);
}
int RealScsiSend(int fd, unsigned char *pReq) {
    return ioctl(fd, SCSI_IOCTL_SEND_COMMAND, pReq);
}

std::string Hex(const unsigned char *p, size_t n) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(two, sizeof(two), "%02x", p[i]);
        out += two;
    }
    return out;
}

// "<fixture>/drive/<name of the node behind fd>/".
std::string DriveDir(int fd) {
    char target[256];
    // readlink does not terminate its result, so one byte is held back for the NUL. A descriptor
    // open on /dev/sda leads to "drive/sda/"; a failed readlink leaves an empty name.
    ssize_t n = readlink(qlibc::proc::FdPath(fd).c_str(), target, sizeof(target) - 1);
    target[n > 0 ? n : 0] = '\0';
    return std::string(kMachineFixtureDir) + "/drive/" + std::string(qlibc::CutLast(target).name) +
           "/";
}

bool Slurp(const std::string &path, std::string *pOut) {
    return qlibc::file::ReadWhole(path.c_str(), pOut) == 0;
}

void Record(const std::string &dir, const std::string &line) {
    // Without the device's directory nothing is recorded, and the request carries on to its
    // lookup.
    if (const qlibc::FilePtr f(fopen((dir + "requests").c_str(), "ae")); f != nullptr)
        fprintf(f.get(), "%s\n", line.c_str());
}

// The answer files of one key: false with errno set when the request fails.
struct Answer {
    std::string data, sense;
    // Stays -1 when the key has no status file, which tells that case from a status of 0.
    int status = -1;
};
bool Lookup(const std::string &dir, const std::string &key, Answer *pAnswer) {
    std::string text;
    // The errno file is looked at first and wins over any data, sense or status files of the same
    // key.
    if (Slurp(dir + key + ".errno", &text)) {
        errno = atoi(text.c_str());
        return false;
    }
    bool any = Slurp(dir + key + ".data", &pAnswer->data);
    // The read stands before the "|| any" so that it still happens when data was found; the other
    // way round it would be skipped.
    any = Slurp(dir + key + ".sense", &pAnswer->sense) || any;
    if (Slurp(dir + key + ".status", &text)) {
        pAnswer->status = atoi(text.c_str());
        any = true;
    }
    if (!any) errno = ENOTTY;
    return any;
}

int FixtureIdentity(int fd, unsigned char pIdentity[512]) {
    std::string dir = DriveDir(fd);
    Record(dir, "identity");
    Answer a;
    if (!Lookup(dir, "identity", &a)) return -1;
    // A shorter file fills only the start of the buffer and leaves the rest as the caller had it.
    memcpy(pIdentity, a.data.data(), std::min<size_t>(a.data.size(), 512));
    return 0;
}

int FixtureDriveCmd(int fd, unsigned char *pArgs) {
    std::string dir = DriveDir(fd);
    // Built before the answer overwrites the same buffer. Register bytes ec 00 00 01 give the key
    // "cmd-ec000001".
    std::string key = pArgs != nullptr ? "cmd-" + Hex(pArgs, 4) : "cmd-probe";
    Record(dir, key);
    Answer a;
    if (!Lookup(dir, key, &a)) return -1;
    // The limit of 516 is the 4 register bytes plus 512 data bytes, so the answer replaces the
    // registers too.
    if (pArgs != nullptr) memcpy(pArgs, a.data.data(), std::min<size_t>(a.data.size(), 516));
    return 0;
}

int FixtureSgIo(int fd, sg_io_hdr_t *pHdr) {
    std::string dir = DriveDir(fd);
    std::string key = "sg-" + Hex(pHdr->cmdp, pHdr->cmd_len);
    // These details go only into the record. The lookup uses the key alone, so requests that
    // differ just in length or time-out get the same answer.
    std::string line = key + " dir=" + std::to_string(pHdr->dxfer_direction) +
                       " len=" + std::to_string(pHdr->dxfer_len) +
                       " timeout=" + std::to_string(pHdr->timeout) +
                       " sense=" + std::to_string(pHdr->mx_sb_len) +
                       " id=" + std::string(1, static_cast<char>(pHdr->interface_id));
    if (pHdr->dxfer_direction == SG_DXFER_TO_DEV)
        line += " out=" + Hex(static_cast<unsigned char *>(pHdr->dxferp), pHdr->dxfer_len);
    Record(dir, line);
    Answer a;
    if (!Lookup(dir, key, &a)) return -1;
    if (pHdr->dxfer_direction == SG_DXFER_FROM_DEV && pHdr->dxferp != nullptr)
        memcpy(pHdr->dxferp, a.data.data(), std::min<size_t>(a.data.size(), pHdr->dxfer_len));
    // Without a status file the request reports status 0.
    pHdr->status = static_cast<unsigned char>(a.status < 0 ? 0 : a.status);
    // Sense bytes are cut to the room the caller declared, and the count reported back is the cut
    // one.
    size_t sense = std::min<size_t>(a.sense.size(), pHdr->mx_sb_len);
    if (pHdr->sbp != nullptr) memcpy(pHdr->sbp, a.sense.data(), sense);
    pHdr->sb_len_wr = static_cast<unsigned char>(sense);
    return 0;
}

int FixtureScsiSend(int fd, unsigned char *pReq) {
    std::string dir = DriveDir(fd);
    // The key skips the two 4-byte lengths, so they do not affect which answer is chosen.
    std::string key = pReq != nullptr ? "mv-" + Hex(pReq + 8, 10) : "mv-probe";
    std::string line = key;
    if (pReq != nullptr) {
        unsigned inLen, outLen;
        memcpy(&inLen, pReq, 4);
        memcpy(&outLen, pReq + 4, 4);
        line += " in=" + std::to_string(inLen) + " out=" + std::to_string(outLen);
    }
    Record(dir, line);
    Answer a;
    if (!Lookup(dir, key, &a)) return -1;
    // The answer goes behind the two lengths, which stay as the caller sent them.
    if (pReq != nullptr) memcpy(pReq + 8, a.data.data(), std::min<size_t>(a.data.size(), 540));
    return 0;
}

const DriveCmdOps kReal = {RealIdentity, RealDriveCmd, RealSgIo, RealScsiSend};
const DriveCmdOps kFixture = {FixtureIdentity, FixtureDriveCmd, FixtureSgIo, FixtureScsiSend};
constinit Seam<DriveCmdOps> g_seam(kReal, &kFixture);

}  // namespace

const DriveCmdOps &DriveCmd() {
    return g_seam.Current();
}

}  // namespace qlibc::platform
