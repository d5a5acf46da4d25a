/*
 * Writes the ifcfg file of an interface for its role in a bridge and, when given, its address
 * settings. The names and addresses are checked first, then RoleKeys and IPKeys collect the keys
 * to set and to remove, and only then is the file touched, in one update with both tables. Bad
 * input or a failed allocation therefore leaves the existing file as it was.
 */
#include <sys/stat.h>

#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/cxx/text.h"
#include "service/net/net_internal.h"

namespace {

using drav::net::Field;

// One pending edit of the file. A role or address mode also lists the keys that belong to the
// other choices, so that nothing of an earlier setup stays behind.
struct Keys {
    qlibc::SzHashPtr set{QLIBCSzHashAlloc(1024)};
    qlibc::SzHashPtr remove{QLIBCSzHashAlloc(256)};

    bool Set(const char *szKey, const std::string &value) {
        return QLIBCSzHashSetValue(qlibc::InOut(set), szKey, value.c_str()) >= 0;
    }
    bool Remove(std::initializer_list<const char *> keys) {
        for (const char *szKey : keys)
            if (QLIBCSzHashSetValue(qlibc::InOut(remove), szKey, "") < 0) return false;
        return true;
    }
};

// The keys of the bridge role; -1 for a type that is none (logged).
int RoleKeys(const DRAV_NET_BRIDGE_CONF &b, const std::string &partner, Keys *pKeys) {
    // Once a step fails, the && chains skip the rest, and the one check at the end reports it.
    bool ok = pKeys->Set("DEVICE", std::string(Field(b.szIf)));
    switch (b.type) {
        case 1:
            ok = ok && pKeys->Remove({"TYPE", "PRIMARY", "BRIDGE", "LOCAL_LAN"});
            break;
        case 2:
        case 3:
            ok = ok && pKeys->Set("TYPE", "bridge") && pKeys->Set("PRIMARY", partner) &&
                 pKeys->Remove({"BRIDGE"});
            // Types 2 and 3 differ only here: 3 sets LOCAL_LAN, 2 removes it.
            ok =
                ok && (b.type == 3 ? pKeys->Set("LOCAL_LAN", "yes") : pKeys->Remove({"LOCAL_LAN"}));
            break;
        // The reverse side of types 2 and 3: this interface names its bridge in BRIDGE and carries
        // no bridge keys itself.
        case 4:
            ok = ok && pKeys->Set("BRIDGE", partner) &&
                 pKeys->Remove({"TYPE", "PRIMARY", "LOCAL_LAN"});
            break;
        default:
            QLIBC_LOG(LOG_ERR, "Failed to set bridge config with wrong type.");
            return -1;
    }
    return ok ? 0 : QLIBC_FAIL(QLIBC_E_NOMEM);
}

int IPKeys(const DRAV_NET_IP_CONF &ip, Keys *pKeys) {
    bool ok = pKeys->Set("ONBOOT", ip.blOnBoot != 0 ? "yes" : "no");
    // A switch to DHCP drops the fixed address and mask; a switch to static overwrites BOOTPROTO.
    if (ip.blStatic != 0)
        ok = ok && pKeys->Set("IPADDR", std::string(Field(ip.szIP))) &&
             pKeys->Set("NETMASK", std::string(Field(ip.szMask))) &&
             pKeys->Set("BOOTPROTO", "static");
    else
        ok = ok && pKeys->Set("BOOTPROTO", "dhcp") && pKeys->Remove({"IPADDR", "NETMASK"});
    return ok ? 0 : QLIBC_FAIL(QLIBC_E_NOMEM);
}

}  // namespace

int DRAVNetBridgeConfSet(const DRAV_NET_IP_CONF *pIP, const DRAV_NET_BRIDGE_CONF *pBridge) {
    if (pBridge == nullptr) {
        QLIBC_LOG(LOG_ERR, "Wrong Parameter.");
        return -1;
    }
    // Both names become file contents and the interface's one a file name too.
    const std::string name(Field(pBridge->szIf)), partner(Field(pBridge->szPartner));
    // Type 1 writes no partner, so its partner name may be empty or invalid. An unknown type
    // passes here and is refused by RoleKeys.
    bool partnerUsed = pBridge->type >= 2 && pBridge->type <= 4;
    if (!drav::net::IfNameValid(name.c_str()) ||
        (partnerUsed && !drav::net::IfNameValid(partner.c_str())))
        return QLIBC_FAIL(QLIBC_E_PARAM);
    // A line break in an address would start a further line in the file. With DHCP the addresses
    // are not written, so they are not checked.
    if (pIP != nullptr && pIP->blStatic != 0 &&
        (qlibc::HasControl(Field(pIP->szIP)) || qlibc::HasControl(Field(pIP->szMask))))
        return QLIBC_FAIL(QLIBC_E_PARAM);
    Keys keys;
    if (keys.set == nullptr || keys.remove == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    if (RoleKeys(*pBridge, partner, &keys) != 0) return -1;
    if (pIP != nullptr && IPKeys(*pIP, &keys) != 0) return -1;

    const std::string path = drav::net::IfcfgPath(name.c_str());
    struct stat st;
    // A new interface has no file to keep. The result of the copy is ignored, so a failed backup
    // does not stop the update.
    if (stat(path.c_str(), &st) == 0) {
        // The previous file stays beside it.
        (void)qlibc::dirs::CopyFilePath(path, path + ".saved");
    }
    return QLIBCFileSetKeys(path.c_str(), keys.set.get(), keys.remove.get(), "%s=%s\n") < 0 ? -1
                                                                                            : 0;
}
