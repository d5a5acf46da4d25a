/*
 * Checks a join's user and password by running kinit for user@realm with the password fed to it.
 * Each attempt first writes the Kerberos configuration and runs the time sync, since Kerberos
 * refuses clocks too far apart. Failures are recorded through DRAVWinState1Set for the step.
 */
#include <string>

#include "core/cxx/child.h"
#include "service/win/win_join.h"

int WINIDoKrb5Login(const DRAV_WIN_JOIN_INFO *pWork, int blWithIP) {
    constexpr const char kStep[] = "WINIDoKrb5Login";
    if (!QLIBC_CHECK_ARG(nullptr != pWork, "((void *)0) != pWork") ||
        !QLIBC_CHECK_ARG(nullptr != pWork->szUser, "((void *)0) != pWork->szUser") ||
        !QLIBC_CHECK_ARG(nullptr != pWork->szPassword, "((void *)0) != pWork->szPassword"))
        return -1;
    std::string principal = std::string(pWork->szUser) + "@" + pWork->szRealm;
    // At most two passes: with blWithIP equal to 1, a kinit error on the first leads to a second
    // whose configuration is created with first as 0. For other values the first error is final.
    for (int first = 1;; first = 0) {
        if (DRAVWinKrb5ConfCreate(pWork, blWithIP, first) == -1) {
            QLIBC_LOG(LOG_ERR, "can't create krb5 conf");
            (void)DRAVWinState1Set(kStep, "Error System.");
            return -1;
        }
        (void)qlibc::proc::RunQuiet({drav::win::kSyncDcTime, pWork->szRealm});
        char *argv[] = {const_cast<char *>(drav::win::kKinit), principal.data(), nullptr};
        std::string err;
        int status = 0;
        if (!qlibc::proc::RunFeeding(argv[0], argv, qlibc::proc::ChildPlan{}, pWork->szPassword,
                                     &err, &status, 4096)) {
            QLIBC_LOG(LOG_ERR, "%s fail", drav::win::kKinit);
            (void)DRAVWinState1Set(kStep, "Error System.");
            return -1;
        }
        std::string line;
        // The verdict comes from kinit's error output: when no first line is found there, the
        // login counts as good.
        if (!drav::win::FirstLine(err, 1024, &line)) {
            QLIBC_LOG(LOG_ERR, "kinit success");
            return 0;
        }
        if (blWithIP == 1 && first == 1) continue;
        // The line less its line end of two bytes, never before its start.
        line.resize(line.size() >= 2 ? line.size() - 2 : 0);
        QLIBC_LOG(LOG_ERR, "kinit failed %s", line.c_str());
        (void)DRAVWinState1Set(kStep, line.c_str());
        return -1;
    }
}
