#include <arpa/inet.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/log.h"
#include "core/cxx/names.h"
#include "core/cxx/text.h"
#include "service/net/net_internal.h"

namespace {

using drav::net::Field;

constexpr const char kDir[] = "/etc/dhcpd";

// A new content for the file through a temporary file beside it, which keeps
// the owner and mode of the file it replaces.
int Open(const std::string &path, qlibc::file::Rewrite *pRw) {
    struct stat st;
    return pRw->Open(path.c_str(), stat(path.c_str(), &st) == 0 ? qlibc::file::OwnerOf(st)
                                                                : qlibc::file::NewFileOwner());
}

std::string ConfText(const DRAV_DHCP_SERVER_CONF &c) {
    const std::string tag(Field(c.szTag));
    char line[256];
    std::string text = "interface=" + std::string(Field(c.szIf)) + "\n";
    snprintf(line, sizeof(line), "dhcp-range=set:%s,%s,%s,%s,%d\n", tag.c_str(),
             std::string(Field(c.szRangeStart)).c_str(), std::string(Field(c.szRangeEnd)).c_str(),
             std::string(Field(c.szNetmask)).c_str(), c.leaseTime);
    text += line;
    text += "dhcp-option=tag:" + tag + ",option:router," + std::string(Field(c.szGateway)) + "\n";
    if (!Field(c.szDomainSearch).empty())
        text += "dhcp-option=tag:" + tag + ",option:domain-search," +
                std::string(Field(c.szDomainSearch)) + "\n";
    text += "dhcp-option=tag:" + tag + ",option:dns-server," + std::string(Field(c.szDNS1));
    if (!Field(c.szDNS2).empty()) text += "," + std::string(Field(c.szDNS2));
    return text + "\n";
}

// An IPv4 address as the server reads it: four decimal numbers, no other form.
bool Ipv4(std::string_view text, uint32_t *pAddr = nullptr) {
    in_addr a;
    if (inet_pton(AF_INET, std::string(text).c_str(), &a) != 1) return false;
    if (pAddr != nullptr) *pAddr = ntohl(a.s_addr);
    return true;
}

// The domain-search option carries its names in the DNS form (a length byte
// before each label, a zero after each name), in one option of at most 255
// bytes; every name a DNS name.
bool SearchList(std::string_view list) {
    size_t wire = 0;
    for (std::string_view name : qlibc::Split(list, ',')) {
        if (!qlibc::names::IsDnsName(name, {.underscore = true})) return false;
        wire += name.size() + 2;
    }
    return wire <= 255;
}

// Names that become part of the file names; with the settings, every value as
// the server reads its line: addresses, a contiguous netmask, a range inside one
// network, a lease it takes and a search list that fits its option.
bool Sound(const DRAV_DHCP_SERVER_CONF &c, bool withSettings) {
    if (!drav::net::IfNameValid(std::string(Field(c.szIf)).c_str()) ||
        !drav::net::IfNameValid(std::string(Field(c.szTag)).c_str()))
        return false;
    if (!withSettings) return true;
    uint32_t start = 0, end = 0, mask = 0;
    if (!Ipv4(Field(c.szRangeStart), &start) || !Ipv4(Field(c.szRangeEnd), &end) ||
        !Ipv4(Field(c.szNetmask), &mask) || !Ipv4(Field(c.szGateway)) || !Ipv4(Field(c.szDNS1)) ||
        (!Field(c.szDNS2).empty() && !Ipv4(Field(c.szDNS2))))
        return false;
    // The one bits from the top, then only zeros.
    if (mask == 0 || (~mask & (~mask + 1)) != 0) return false;
    if ((start & mask) != (end & mask)) return false;
    if (c.leaseTime < 0) return false;
    return Field(c.szDomainSearch).empty() || SearchList(Field(c.szDomainSearch));
}

// The switch written, and the server's settings before it when withSettings.
int WriteServerFiles(const DRAV_DHCP_SERVER_CONF *pConf, int enable, bool withSettings) {
    if (pConf == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters.");
        return 0;
    }
    if (!Sound(*pConf, withSettings)) {
        QLIBC_LOG(LOG_ERR, "Bad parameters.");
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    }
    if (!qlibc::dirs::MakeDirs(kDir)) {
        QLIBC_LOG(LOG_ERR, "Failed to mkdir [%s]", kDir);
        return QLIBC_FAIL_AS(QLIBC_E_OPEN, 0);
    }
    const std::string base = std::string(kDir) + "/dhcpd-" + std::string(Field(pConf->szIf)) + "-" +
                             std::string(Field(pConf->szTag));
    const std::string info = base + ".info", conf = base + ".conf";
    qlibc::file::Rewrite infoRw, confRw;
    if (int code = Open(info, &infoRw); code != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to open file [%s].", info.c_str());
        return QLIBC_FAIL_AS(code, 0);
    }
    if (qlibc::file::PutText(infoRw.Stream(),
                             std::string("enable=\"") + (enable != 0 ? "yes" : "no") + "\"\n") != 0)
        return QLIBC_FAIL_AS(QLIBC_E_WRITE, 0);
    if (withSettings) {
        if (int code = Open(conf, &confRw); code != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to open file [%s].", conf.c_str());
            QLIBC_LOG(LOG_ERR, "Failed to set config file of dhcp server [%s].",
                      std::string(Field(pConf->szIf)).c_str());
            return QLIBC_FAIL_AS(code, 0);
        }
        // The server's settings first, then the switch that points at them.
        int code = qlibc::file::PutText(confRw.Stream(), ConfText(*pConf));
        if (code == 0) code = confRw.Commit();
        if (code != 0) return QLIBC_FAIL_AS(code, 0);
    }
    int code = infoRw.Commit();
    return code == 0 ? 1 : QLIBC_FAIL_AS(code, 0);
}

}  // namespace

int DRAVNetDHCPServerConfSet(const DRAV_DHCP_SERVER_CONF *pConf, int enable) {
    return WriteServerFiles(pConf, enable, enable != 0);
}

int DRAVNetDHCPServerConfWrite(const DRAV_DHCP_SERVER_CONF *pConf, int enable) {
    return WriteServerFiles(pConf, enable, true);
}
