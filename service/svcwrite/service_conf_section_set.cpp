/*
 * Builds port and section records and applies a service's section to the configuration file, the
 * firewall and the router. The two Compose functions copy a template onto the front of a caller's
 * list. DRAVServiceConfSectionSet checks the request, prints the ports, looks for conflicts, and
 * only then touches the file, checks the firewall and calls the router tool; action 2 ends with
 * DRAVServiceConfServRestart. It reports failure as -1 with errno set, and a file it created is
 * removed again when a later step fails.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/cxx/names.h"
#include "core/cxx/owners.h"
#include "core/cxx/text.h"
#include "service/svcconf/svcconf_internal.h"

namespace {

constexpr const char kRouterTool[] = "/usr/drav/sbin/dravroutertool";

// -1 with errno set: the callers log its text.
int Fail(int err) {
    // An errno of 0 becomes EIO, so a caller that logs the text never prints success for a
    // failure.
    errno = err != 0 ? err : EIO;
    return -1;
}

// Both buffers must hold 1024 bytes, as the sizes are fixed in the call below. They are filled as
// well as the joined ports/protocol value because the conflict check and the router tool take the
// two parts separately.
bool PrintPorts(const DRAV_SERVICE_CONF_PORT *p, char *szPorts, char *szProtocol,
                std::string *pValue) {
    if (DRAVServicePortsToStr(p, szPorts, 1024, szProtocol, 1024) < 0) {
        QLIBC_LOG(LOG_ERR, "Port to Str fail!" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return false;
    }
    *pValue = std::string(szPorts) + "/" + szProtocol;
    return true;
}

std::string Quoted(const std::string &s) {
    return "\"" + s + "\"";
}

// The section appended when the file has none of its name, else that section's
// body replaced, whether or not it held pairs: 1 once written. A section that
// was not written must not pass for one that was.
int SectionWrite(const char *szPath, const char *szName, const QLIBSZHASH *pHash) {
    // 0 here means the section already exists, so its body is replaced instead; an error is passed
    // on as it is.
    int added = QLIBCFileAddSection(szPath, szName, pHash, nullptr);
    if (added != 0) return added;
    int replaced = QLIBCFileSetSection(szPath, szName, nullptr, pHash, nullptr);
    if (replaced == 0) errno = ENOENT;  // gone between the two steps
    return replaced;
}

}  // namespace

int DRAVServicePortInfoCompose(const DRAV_SERVICE_CONF_PORT *pTemplate,
                               DRAV_SERVICE_CONF_PORT **ppPorts) {
    // The casts to unsigned make a negative value huge, so one comparison refuses both ends:
    // direction -1 fails just as 2 does. The port order matters only for kind 1, where 5000 to
    // 4000 is refused and 5000 to 5000 passes.
    if (pTemplate == nullptr || ppPorts == nullptr ||
        static_cast<unsigned>(pTemplate->direction) > 1 ||
        static_cast<unsigned>(pTemplate->kind) > 1 || (pTemplate->protocol & 3) == 0 ||
        (pTemplate->kind == 1 && static_cast<unsigned>(pTemplate->firstPort) >
                                     static_cast<unsigned>(pTemplate->lastPort))) {
        QLIBC_ERR(QLIBC_E_PARAM);
        QLIBC_LOG(LOG_ERR, "Bad Parameters!" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    auto *p = static_cast<DRAV_SERVICE_CONF_PORT *>(malloc(sizeof(DRAV_SERVICE_CONF_PORT)));
    if (p == nullptr) {
        QLIBC_ERR(QLIBC_E_NOMEM);
        QLIBC_LOG(LOG_ERR, "Failed to allocate DRAV_SERVICE_CONF_PORT! " QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    *p = *pTemplate;
    // The new record goes to the front and the template's own link is dropped, so *ppPorts must be
    // null or a valid list on entry. Records end up in the reverse order of the calls.
    p->pNext = *ppPorts;
    *ppPorts = p;
    return 0;
}

int DRAVServiceSectionInfoCompose(const DRAV_SERVICE_CONF_SECTION *pTemplate,
                                  DRAV_SERVICE_CONF_SECTION **ppSections) {
    if (pTemplate == nullptr || ppSections == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    auto *p =
        static_cast<DRAV_SERVICE_CONF_SECTION *>(calloc(1, sizeof(DRAV_SERVICE_CONF_SECTION)));
    if (p == nullptr) {
        QLIBC_ERR(QLIBC_E_NOMEM);
        QLIBC_LOG(LOG_ERR, "Failed to allocate DRAV_SERVICE_CONF_SECTION! " QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    // Owns the unfinished copy, so an early return below frees it. This relies on calloc: port
    // lists not yet filled are null, not garbage.
    qlibc::Owner<DRAV_SERVICE_CONF_SECTION, DRAVServiceSectionInfoFree> copy(p);
    (void)qlibc::CopyCut(p->szName, pTemplate->szName);
    (void)qlibc::CopyCut(p->szDescription, pTemplate->szDescription);
    (void)qlibc::CopyCut(p->szDescriptionKeySection, pTemplate->szDescriptionKeySection);
    (void)qlibc::CopyCut(p->szDescriptionKey, pTemplate->szDescriptionKey);
    (void)qlibc::CopyCut(p->szTitle, pTemplate->szTitle);
    (void)qlibc::CopyCut(p->szTitleKeySection, pTemplate->szTitleKeySection);
    (void)qlibc::CopyCut(p->szTitleKey, pTemplate->szTitleKey);
    p->portForward = pTemplate->portForward;
    const DRAV_SERVICE_CONF_PORT *from[2] = {pTemplate->pSrcPorts, pTemplate->pDstPorts};
    DRAV_SERVICE_CONF_PORT **to[2] = {&p->pSrcPorts, &p->pDstPorts};
    for (int i = 0; i < 2; ++i) {
        // Points at the link to fill next, so the copied ports keep the template's order.
        DRAV_SERVICE_CONF_PORT **ppTail = to[i];
        for (const DRAV_SERVICE_CONF_PORT *q = from[i]; q != nullptr; q = q->pNext) {
            auto *item = static_cast<DRAV_SERVICE_CONF_PORT *>(malloc(sizeof(*q)));
            if (item == nullptr) {
                QLIBC_ERR(QLIBC_E_NOMEM);
                QLIBC_LOG(LOG_ERR, "Failed to allocate for service, draverr=" QLIBC_ERR_STATE_FMT,
                          QLIBC_ERR_STATE_ARGS);
                return -1;
            }
            *item = *q;
            // The struct copy also brought the template's link; left in place, a failure on the
            // next port would free the template's own records through this one.
            item->pNext = nullptr;
            *ppTail = item;
            ppTail = &item->pNext;
        }
    }
    // Only a complete copy joins the list, at its front; a failure leaves *ppSections as it was.
    p->pNext = *ppSections;
    *ppSections = copy.release();
    return 0;
}

// Flag 1 reloads the firewall and flag 2 signals the router tool, in that order; a failed firewall
// reload returns before the router is reached. Either flag also reloads the relay. Flags of 4 and
// above pass the range check but start nothing here, so 4 alone returns 0.
int DRAVServiceConfServRestart(int flags) {
    if (flags < 1 || flags > 31) return QLIBC_FAIL(QLIBC_E_PARAM);
    if ((flags & 1) && DRAVFirewallReload() < 0) return -1;
    if (flags & 2) {
        int status = 0;
        const bool ran = qlibc::proc::Run({kRouterTool, "--hup"}, {}, &status);
        if (!qlibc::proc::Succeeded(ran, status)) {
            QLIBC_ERR(QLIBC_E_CHILD);
            QLIBC_LOG(LOG_ERR, "%s failed!" QLIBC_ERR_STATE_FMT,
                      "/usr/drav/sbin/dravroutertool --hup", QLIBC_ERR_STATE_ARGS);
            return -1;
        }
    }
    // The relay's result is dropped: its failure does not fail the restart.
    if (flags & 3) (void)QLIBNetService(DRAV_NETSVC_RELAY, DRAV_NETSVC_RELOAD, nullptr);
    return 0;
}

// Applies one section as the request's flags direct: work flag 4 is the file, 1 the firewall check
// and 2 the router. In the check below, memchr must come before the name tests, since those read
// the arrays as C strings and would run past an array without a NUL. At least one destination
// port, a description and a title are required; source ports are optional.
int DRAVServiceConfSectionSet(const DRAV_SERVICE_CONF_SET_ARG *pReq,
                              const DRAV_SERVICE_CONF_SECTION *pSection) {
    // Names reach a path and the router tool: only the section-name characters.
    if (pReq == nullptr || pSection == nullptr || pReq->action < 1 || pReq->action > 2 ||
        pReq->restartFlags < 1 || pReq->restartFlags > 31 || pReq->writeMode < 1 ||
        pReq->writeMode > 3 || pReq->workFlags < 1 || pReq->workFlags > 31 || pReq->dirBits < 1 ||
        pReq->dirBits > 3 || memchr(pReq->szFileName, '\0', sizeof(pReq->szFileName)) == nullptr ||
        memchr(pReq->szSectionName, '\0', sizeof(pReq->szSectionName)) == nullptr ||
        !qlibc::names::IsComponent(pReq->szFileName) ||
        !drav::svcconf::IsSectionName(pReq->szSectionName) ||
        !drav::svcconf::IsSectionName(pSection->szName) || pSection->pDstPorts == nullptr ||
        pSection->szDescription[0] == '\0' || pSection->szTitle[0] == '\0') {
        QLIBC_ERR(QLIBC_E_PARAM);
        return Fail(EINVAL);
    }
    char ports[1024], protocol[1024], srcPorts[1024], srcProtocol[1024];
    std::string dst, src;
    // ports and protocol are used again below, for the conflict check and the router tool.
    if (!PrintPorts(pSection->pDstPorts, ports, protocol, &dst)) return Fail(EINVAL);
    if (pSection->pSrcPorts != nullptr &&
        !PrintPorts(pSection->pSrcPorts, srcPorts, srcProtocol, &src))
        return Fail(EINVAL);

    DRAV_SERVICE_CONF_PORT *pConflicts = nullptr;
    // Runs before anything is written, so a conflict leaves no trace. A negative result is an
    // error, a positive one a conflict; the list of conflicting ports is not needed and is freed
    // at once.
    int conflict = DRAVServiceIsPortConflict(pReq->szSectionName, ports, protocol, pReq->workFlags,
                                             &pConflicts);
    DRAVServicePortInfoFree(pConflicts);
    if (conflict < 0) return Fail(errno);
    if (conflict > 0) {
        QLIBC_LOG(LOG_ERR, "Port conflict with existing ports! (port: %s)" QLIBC_ERR_STATE_FMT,
                  dst.c_str(), QLIBC_ERR_STATE_ARGS);
        return Fail(EADDRINUSE);
    }

    std::string path;
    // Turns true only after the touch below succeeds, so a file that was there before is never
    // unlinked. The lambda holds path by reference and sees the value assigned later.
    bool created = false;
    // Every failure from here removes the file that this call created.
    auto failAfter = [&](int err) {
        if (created) (void)unlink(path.c_str());
        return Fail(err);
    };
    if (pReq->workFlags & 4) {
        qlibc::SzHashPtr hash(QLIBCSzHashAlloc(2048));
        if (!hash) {
            QLIBC_LOG(LOG_ERR, "Failed to alloc memory");
            return Fail(ENOMEM);
        }
        // The system folder wins when both bits are set: dirBits 3 gives kSystemDir.
        const char *dir =
            (pReq->dirBits & 1) ? drav::svcconf::kSystemDir : drav::svcconf::kPackageDir;
        path = std::string(dir) + "/" + pReq->szFileName;
        if (QLIBCFileIsRegular(path.c_str()) != 1) {
            // Each folder made is root's 0755 whatever the caller's umask: the
            // services' files in it are later replaced and removed by path.
            const qlibc::dirs::Make make{.mode = 0755};
            if (!qlibc::dirs::OpenPath(dir, &make).Ok()) {
                QLIBC_LOG(LOG_ERR, "%s failed.(errno:%d/%m)",
                          ("/bin/mkdir -p " + std::string(dir)).c_str(), errno);
                return Fail(errno);
            }
            if (QLIBCFileTouch(path.c_str()) < 0) {
                QLIBC_LOG(LOG_ERR, "Failed to touch %s", path.c_str());
                return Fail(errno);
            }
            created = true;
        }
        // Loads the pairs the section already has, so keys not set below survive the rewrite. A
        // result of 0 is no error: the hash then starts empty. The read uses the request's section
        // name and the write the section's own, so pairs carry over to the new name when the two
        // differ.
        int had = QLIBCFileGetSection(path.c_str(), pReq->szSectionName, qlibc::InOut(hash));
        if (had < 0) {
            QLIBC_LOG(LOG_ERR, "failed to get section(%s) from %s", pReq->szSectionName,
                      path.c_str());
            return failAfter(errno);
        }
        // A string key is written as section:key and needs both halves; with either one empty the
        // value stays empty and the table below skips it.
        std::string descKey, titleKey;
        if (pSection->szDescriptionKeySection[0] != '\0' && pSection->szDescriptionKey[0] != '\0')
            descKey =
                std::string(pSection->szDescriptionKeySection) + ":" + pSection->szDescriptionKey;
        if (pSection->szTitleKeySection[0] != '\0' && pSection->szTitleKey[0] != '\0')
            titleKey = std::string(pSection->szTitleKeySection) + ":" + pSection->szTitleKey;
        const struct {
            const char *key;
            std::string value;
            bool set;
        } keys[] = {
            {"port_forward", pSection->portForward == 1 ? "yes" : "no", true},
            {"desc", pSection->szDescription, true},
            {"desc_key", descKey, !descKey.empty()},
            {"title", pSection->szTitle, true},
            {"title_key", titleKey, !titleKey.empty()},
            {"dst.ports", dst, true},
            {"src.ports", src, pSection->pSrcPorts != nullptr},
        };
        // An entry that is not set is passed over, which leaves what the hash already holds under
        // that key.
        for (const auto &k : keys) {
            if (!k.set) continue;
            if (QLIBCSzHashSetValue(qlibc::InOut(hash), k.key, Quoted(k.value).c_str()) < 0) {
                QLIBC_LOG(LOG_ERR, "Failed ot set %s into Hash", k.key);
                return failAfter(ENOMEM);
            }
        }
        // Only mode 1 writes the section. In modes 2 and 3 the steps above still run, but the
        // pairs gathered in the hash are dropped.
        if (pReq->writeMode == 1 && SectionWrite(path.c_str(), pSection->szName, hash.get()) != 1) {
            QLIBC_LOG(LOG_ERR, "failed to write section(%s) into %s", pSection->szName,
                      path.c_str());
            return failAfter(errno);
        }
    }
    if ((pReq->workFlags & 1) && DRAVFirewallServCheckExist(pReq->szSectionName) < 0)
        return failAfter(errno);
    if (pReq->workFlags & 2) {
        // The router tool takes port ranges with a dash: 5000:5010 is passed as 5000-5010. The
        // copy leaves ports itself unchanged.
        std::string routerPorts(ports);
        for (char &c : routerPorts)
            if (c == ':') c = '-';
        const qlibc::proc::Args args = {
            kRouterTool, "--set",  pReq->szSectionName,
            routerPorts, protocol, (pReq->restartFlags & 2) ? "yes" : "no"};
        std::string out;
        int status = 0;
        if (!qlibc::proc::CaptureOutput(args, &out, &status, 1024)) {
            QLIBC_ERR(QLIBC_E_CHILD);
            QLIBC_LOG(LOG_ERR, "popen failed (%s)" QLIBC_ERR_STATE_FMT,
                      qlibc::proc::ArgsText(args).c_str(), QLIBC_ERR_STATE_ARGS);
            return failAfter(errno);
        }
        // The tool tells of a full rule table through this text, so the output has to be compared;
        // the caller sees ENOSPC.
        if (qlibc::WithoutNewline(out) == "Exceed max router rule") {
            QLIBC_ERR(QLIBC_E_PARAM);
            QLIBC_LOG(LOG_ERR, "Exceed max router rules!" QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            return failAfter(ENOSPC);
        }
    }
    // By now the settings are in place, so a failed restart is only logged and the call still
    // returns 0. Action 1 leaves the restart out.
    if (pReq->action == 2 && DRAVServiceConfServRestart(pReq->restartFlags) < 0)
        QLIBC_LOG(LOG_ERR, "Restart service fail" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
    return 0;
}
