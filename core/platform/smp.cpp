/*
 * Opens a SAS target, sends it SMP requests and closes it, through smp_utils or through files in a
 * directory per target. Open allocates the object behind the handle, send only borrows it, and
 * close frees it. The two tables put different types behind the void pointer, so a handle must go
 * back to the table that made it, even if Smp() would by then pick the other.
 */
#include "core/platform/smp.h"

#include <scsi/smp_lib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "core/cxx/owners.h"
#include "core/cxx/small_file.h"
#include "core/platform/seam.h"

namespace qlibc::platform {
namespace {

int RealOpen(const char *szDevice, int subvalue, const char *szInterface, uint64_t ullSasAddr,
             void **ppHandle) {
    // The unique_ptr frees the object when the open fails; only success releases it to the caller.
    auto tobj = std::make_unique<smp_target_obj>();
    if (smp_initiator_open(szDevice, subvalue, szInterface, ullSasAddr, tobj.get(), 0) != 0)
        return -1;
    *ppHandle = tobj.release();
    return 0;
}

int RealSend(void *pHandle, const unsigned char *pReq, int cbReq, unsigned char *pResp, int cbResp,
             int *pcbActual, int *pTransportErr) {
    smp_req_resp rr = {};
    rr.request_len = cbReq;
    rr.request = const_cast<unsigned char *>(pReq);
    rr.max_response_len = cbResp;
    rr.response = pResp;
    // Stays -1, meaning unknown, unless the library stores a length.
    rr.act_response_len = -1;
    int res = smp_send_req(static_cast<smp_target_obj *>(pHandle), &rr, 0);
    *pcbActual = rr.act_response_len;
    *pTransportErr = rr.transport_err;
    return res;
}

int RealClose(void *pHandle) {
    // Takes ownership back, so the object is freed even when the close reports an error, and the
    // handle must not be used again.
    std::unique_ptr<smp_target_obj> tobj(static_cast<smp_target_obj *>(pHandle));
    return smp_initiator_close(tobj.get());
}

struct FixtureTarget {
    std::string dir;
};

int ReadNumber(const std::string &path, int dflt) {
    long long v = dflt;
    return qlibc::FirstNumber(path.c_str(), &v) ? static_cast<int>(v) : dflt;
}

int FixtureOpen(const char *, int, const char *, uint64_t ullSasAddr, void **ppHandle) {
    char name[32];
    // Pads with zeros to 16 digits: address 0x1a gives "000000000000001a".
    snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(ullSasAddr));
    std::string dir = std::string(kMachineFixtureDir) + "/smp/" + name;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        errno = ENODEV;
        return -1;
    }
    *ppHandle = new FixtureTarget{dir};
    return 0;
}

int FixtureSend(void *pHandle, const unsigned char *pReq, int cbReq, unsigned char *pResp,
                int cbResp, int *pcbActual, int *pTransportErr) {
    const std::string &dir = static_cast<FixtureTarget *>(pHandle)->dir;
    // Mode "w" empties the file, so it holds the latest request only. Failing to write it does not
    // fail the send.
    if (const qlibc::FilePtr f(fopen((dir + "/request").c_str(), "we")); f != nullptr)
        fwrite(pReq, 1, static_cast<size_t>(cbReq), f.get());
    *pcbActual = -1;
    *pTransportErr = 0;
    int res = ReadNumber(dir + "/send_result", 0);
    // Returns before the transport error and the response are read, so the caller sees length -1
    // and transport error 0.
    if (res != 0) return res;
    *pTransportErr = ReadNumber(dir + "/transport_error", 0);
    const qlibc::FilePtr f(fopen((dir + "/response").c_str(), "re"));
    // The transport error is already stored at this point, so a target without a response can
    // still report one.
    if (f == nullptr) return -1;
    *pcbActual = static_cast<int>(fread(pResp, 1, static_cast<size_t>(cbResp), f.get()));
    return 0;
}

int FixtureClose(void *pHandle) {
    delete static_cast<FixtureTarget *>(pHandle);
    return 0;
}

const SmpOps kReal = {RealOpen, RealSend, RealClose};
const SmpOps kFixture = {FixtureOpen, FixtureSend, FixtureClose};
constinit Seam<SmpOps> g_seam(kReal, &kFixture);

}  // namespace

const SmpOps &Smp() {
    return g_seam.Current();
}

}  // namespace qlibc::platform
