/*
 * Compares the domain membership before a change with the one in force now, and posts dirsvs leave
 * and join events for the difference. DirsvsPluginRun takes the old state from its caller and
 * reads the new one itself, so it has to run after the change is done.
 */
#include "service/win/win_join.h"

namespace drav::win {
namespace {

struct Plugins {
    QLIBPLUGIN join{}, leave{};
    bool joinInit = false, leaveInit = false;
    ~Plugins() {
        // Only a plugin whose init succeeded is exited, so an early return after one failed init
        // still releases the other.
        if (joinInit) (void)QLIBPluginExit(&join);
        if (leaveInit) (void)QLIBPluginExit(&leave);
    }
};

void Announce(QLIBPLUGIN *pPlugin, const std::string &domain) {
    (void)QLIBPluginSetArg(pPlugin, "TYPE", "domain");
    (void)QLIBPluginSetArg(pPlugin, "DOMAIN", domain.c_str());
    (void)QLIBPluginSetArgInt(pPlugin, "RESULT", 0);
    (void)QLIBPluginAction(QLIBPLUGIN_ACTION_POST, pPlugin);
}

}  // namespace

void DirsvsPluginRun(const std::string &oldName, const std::string &oldSid, bool wasMember,
                     bool oldSidKnown) {
    char szName[256] = {};
    char szSid[1024] = {};
    int member = 0;
    if (WINIQuery1(szName, sizeof(szName), &member, nullptr) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get domain info.");
        return;
    }
    // A result of 0 (no SID to be had) is an error here too, since a member's SID is needed for
    // the comparison below. For a non-member szSid stays empty.
    if (member == 1 && DRAVWinDomainSIDGet(szSid, sizeof(szSid)) != 1) {
        QLIBC_LOG(LOG_ERR, "Failed to get domain sid.");
        return;
    }
    Plugins plugins;
    plugins.joinInit = QLIBPluginInit("dirsvs", "dirsvs_join", &plugins.join) == 0;
    plugins.leaveInit = QLIBPluginInit("dirsvs", "dirsvs_leave", &plugins.leave) == 0;
    if (!plugins.joinInit || !plugins.leaveInit) {
        QLIBC_LOG(LOG_ERR, "failed Init Plugins");
        return;
    }
    // The SID decides when the old one is known, so a domain that only changed its name counts as
    // the same. From A to B posts leave A, then join B; from A to no domain posts only the leave.
    if (wasMember) {
        bool same = oldSidKnown ? oldSid == szSid : oldName == szName;
        if (member == 1 && same) return;
        Announce(&plugins.leave, oldName);
    }
    if (member == 1) Announce(&plugins.join, szName);
}

}  // namespace drav::win
