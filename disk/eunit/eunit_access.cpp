/*
 * Reaches a chip through its GPIO attribute, its host semaphore and its error-state slot.
 * HandleCommonSet prepares the attribute paths and the semaphore id that the other functions use,
 * and HostSemOp obtains the id later when it is still missing. RegisterBitGet asks ChipErrorState
 * first and reads the register only when the chip is not in error handling.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/cxx/sem.h"
#include "core/platform/ebox_hw.h"
#include "disk/eunit/eunit_internal.h"

namespace drav::eunit {

int EBoxSysfsGPIOWrite(EBOX_HANDLE *pHandle, unsigned value) {
    return qlibc::platform::EBoxHw().gpioWrite(pHandle->gpioPath, value) > 0 ? 1 : 0;
}

// The text is parsed as hexadecimal, so "1f" gives 31; after a failed read pValue keeps its old
// value.
bool EBoxSysfsGPIORead(EBOX_HANDLE *pHandle, unsigned *pValue) {
    char buf[32];
    buf[0] = '\0';
    if (qlibc::platform::EBoxHw().gpioRead(pHandle->gpioPath, buf, sizeof(buf)) <= 0) return false;
    *pValue = static_cast<unsigned>(strtoul(buf, nullptr, 16));
    return true;
}

bool HandleCommonSet(EBOX_HANDLE *pHandle, const char *szDir, int host) {
    pHandle->host = host;
    int n = snprintf(pHandle->gpioPath, sizeof(pHandle->gpioPath), "%s%s", szDir, kGpioName);
    int m = snprintf(pHandle->infoPath, sizeof(pHandle->infoPath), "%s%s", szDir, kInfoName);
    // snprintf returns the length it wanted, so a result equal to the buffer size already means a
    // cut path.
    if (n < 0 || m < 0 || static_cast<size_t>(n) >= sizeof(pHandle->gpioPath) ||
        static_cast<size_t>(m) >= sizeof(pHandle->infoPath))
        return false;
    int semid = -1;
    if (!DRAVEBox3xxxSemGet(pHandle, &semid)) {
        QLIBC_LOG(LOG_ERR, "init public member Semid fail\n");
        // A missing semaphore does not fail the set-up: -1 makes HostSemOp ask for it again.
        semid = -1;
    }
    pHandle->Semid = semid;
    return true;
}

int HostSemOp(EBOX_HANDLE *pHandle, short op) {
    if (!QLIBC_CHECK_ARG(pHandle != nullptr, "((void *)0) != pHandle")) return 0;
    if (pHandle->Semid < 0) {
        int semid = -1;
        if (!DRAVEBox3xxxSemGet(pHandle, &semid)) {
            QLIBC_LOG(LOG_ERR, "DRAVEBox3xxxSemGet fail\n");
            return 0;
        }
        pHandle->Semid = semid;
    }
    if (qlibc::sem::Step(pHandle->Semid, op) == 0) return 1;
    QLIBC_LOG(LOG_ERR, "semop fail semid %d errno %d\n", pHandle->Semid, errno);
    return 0;
}

int ChipErrorState(EBOX_HANDLE *pHandle) {
    if (pHandle->ops.ErrorProcessGet == nullptr) return 0;
    int inError = 0;
    // The return value tells whether the call worked; the state itself comes back in inError.
    if (!pHandle->ops.ErrorProcessGet(pHandle, &inError)) return -1;
    return inError ? 1 : 0;
}

int ChipState9705(EBOX_HANDLE *pHandle) {
    if (pHandle == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, -2);
    int state = ChipErrorState(pHandle);
    if (state < 0) QLIBC_ERR(QLIBC_E_CHILD);
    return state;
}

int RegisterBitGet(EBOX_HANDLE *pHandle, int reg, unsigned bit, int inErrorResult, int inErrorCode,
                   int failCode) {
    if (pHandle == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    int state = ChipErrorState(pHandle);
    if (state < 0) {
        if (failCode != 0) QLIBC_ERR(failCode);
        return -1;
    }
    if (state > 0) {
        if (inErrorCode != 0) QLIBC_ERR(inErrorCode);
        return inErrorResult;
    }
    unsigned value = 0;
    if (!RegReadLocked(pHandle, reg, &value)) return -1;
    return (value & bit) != 0 ? 1 : 0;
}

}  // namespace drav::eunit
