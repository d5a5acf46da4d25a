/*
 * Describes TFTP's port as a service section and stores it under the file name drav_tftpsys.sc.
 * The order is fixed: the port list is composed first because the section points to it, and the
 * section must be composed before it can be set.
 */
#include <cerrno>
#include <cstring>

#include "core/cxx/dirs.h"
#include "core/cxx/fixed.h"
#include "drav_service.h"
#include "updater/configupdate/steps_internal.h"

namespace {

// Owns both composed lists, so each return after their creation frees them. Sections go before
// ports, since the section was composed with pDstPorts pointing at the port list.
struct Lists {
    DRAV_SERVICE_CONF_PORT *ports = nullptr;
    DRAV_SERVICE_CONF_SECTION *sections = nullptr;
    ~Lists() {
        DRAVServiceSectionInfoFree(sections);
        DRAVServicePortInfoFree(ports);
    }
};

}  // namespace

int UpdateTftpServiceConf(void) {
    static const char kDir[] = "/usr/drav/etc/services.d/";
    // Root's own folder of 0755 whatever the caller's umask: its entries are
    // later replaced and removed by their paths.
    const qlibc::dirs::Make make{.mode = 0755};
    // A failure here is only logged; the result of the step rests on the calls below.
    if (!qlibc::dirs::OpenRootDir(kDir, &make).Ok()) UPDT_LIB_LOG("failed to mkdir %s", kDir);

    Lists lists;
    DRAV_SERVICE_CONF_PORT port = {};
    port.direction = 1;
    port.kind = 0;
    port.protocol = 2;
    // 69 is the well-known TFTP port.
    port.firstPort = 69;
    if (DRAVServicePortInfoCompose(&port, &lists.ports) == -1) return -1;

    DRAV_SERVICE_CONF_SECTION section = {};
    (void)qlibc::CopyCut(section.szName, "TFTP");
    (void)qlibc::CopyCut(section.szTitleKeySection, "firewall");
    (void)qlibc::CopyCut(section.szTitleKey, "firewall_service_opt_tftp");
    (void)qlibc::CopyCut(section.szTitle, "TFTP");
    (void)qlibc::CopyCut(section.szDescriptionKeySection, "firewall");
    (void)qlibc::CopyCut(section.szDescriptionKey, "firewall_service_desc_tftp");
    (void)qlibc::CopyCut(section.szDescription, "TFTP");
    section.portForward = 1;
    // Borrowed: the list stays owned by lists, so nothing may free it through section.
    section.pDstPorts = lists.ports;
    if (DRAVServiceSectionInfoCompose(&section, &lists.sections) == -1) return -1;

    DRAV_SERVICE_CONF_SET_ARG arg = {};
    arg.action = 1;
    arg.restartFlags = 1;
    arg.writeMode = 1;
    arg.workFlags = 4;
    (void)qlibc::CopyCut(arg.szFileName, "drav_tftpsys.sc");
    (void)qlibc::CopyCut(arg.szSectionName, "TFTP");
    arg.dirBits = 1;
    if (DRAVServiceConfSectionSet(&arg, lists.sections) < 0) {
        UPDT_LIB_LOG("set section fail! (%s, %s)\n", arg.szFileName, strerror(errno));
        return -1;
    }
    return 0;
}
