/*
 * Reads the web server's virtual-host files line by line. DRAVVHostPortGet collects the "Listen"
 * ports into the caller's array, while DRAVVHostInfoGet turns each complete <VirtualHost> block
 * into a node with port, server name and document root. DRAVVHostInfoGetAll joins the lists of the
 * plain and the SSL file. The caller owns the resulting list and gives it back with
 * DRAVVHostInfoFree.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "service/svcconf/svcconf_internal.h"

using qlibc::file::Visit;

namespace {

using InfoPtr = qlibc::Owner<DRAV_VHOST_INFO, DRAVVHostInfoFree>;

// The text after the first blank (or, without one, the first tab); false when
// the line has neither.
bool ValueOf(std::string_view line, const char *szFile, std::string *pValue) {
    // A blank wins over a tab even when the tab comes first.
    size_t cut = line.find(' ');
    if (cut == std::string_view::npos) cut = line.find('\t');
    if (cut == std::string_view::npos) {
        std::string text(line);
        QLIBC_LOG(LOG_ERR, "The line format is wrong!! szLine=%s.", text.c_str());
        QLIBC_LOG(LOG_ERR, "Failed to parse value in the virtual host file [%s], szBuf=[%s]",
                  szFile, text.c_str());
        return false;
    }
    pValue->assign(line.substr(cut + 1));
    return true;
}

// The index is also the kind stored in the nodes: 0 for the plain file, 1 for the SSL file.
const char kPaths[2][64] = {"/usr/drav/etc/httpd-vhost.conf-user",
                            "/usr/drav/etc/httpd-ssl-vhost.conf-user"};

}  // namespace

int DRAVVHostPortGet(const char *szPath, int ports[], int capacity) {
    if (szPath == nullptr || ports == nullptr || capacity <= 0) {
        QLIBC_LOG(LOG_ERR, "Bad parameter!!");
        return -1;
    }
    int count = 0;
    bool failed = false;
    int rc = qlibc::file::ReadLines(szPath, [&](std::string_view raw) {
        std::string_view line = qlibc::TrimBlanks(raw);
        if (!line.starts_with("Listen")) return Visit::kNext;
        // A file with exactly capacity "Listen" lines passes; one more fails the call instead of
        // being cut off.
        if (count >= capacity) {
            QLIBC_LOG(LOG_ERR, "The number of virtual host port is greater than %d!!", capacity);
            failed = true;
            return Visit::kStop;
        }
        std::string value;
        // A line without a value is logged and passed over, and takes no place in ports.
        if (ValueOf(line, szPath, &value)) ports[count++] = atoi(value.c_str());
        return Visit::kNext;
    });
    // Here a file that cannot be opened means no ports; DRAVVHostInfoGet treats the same case as
    // an error.
    if (rc == QLIBC_E_OPEN) {
        QLIBC_LOG(LOG_ERR, "Fail to open [%s] file. errno=%d/%m", szPath, errno);
        return 0;
    }
    if (rc != 0 || failed) return -1;
    return count;
}

int DRAVVHostInfoGet(const char *szPath, int kind, DRAV_VHOST_INFO **ppList) {
    if (szPath == nullptr || ppList == nullptr || static_cast<unsigned>(kind) > 1) {
        QLIBC_LOG(LOG_ERR, "Bad parameters!!");
        return -1;
    }
    InfoPtr list;
    // Points to the pNext of the last node, or is null while the list is empty, so that nodes keep
    // the order of the file.
    DRAV_VHOST_INFO **ppTail = nullptr;
    // The block being read; it joins the list only at its closing tag.
    InfoPtr node;
    bool open = false, skipping = false, closed = false, failed = false;
    int count = 0;
    auto wrong = [&](const char *szText) {
        QLIBC_LOG(LOG_ERR, "%s", szText);
        failed = true;
        return Visit::kStop;
    };
    int rc = qlibc::file::ReadLines(szPath, [&](std::string_view raw) {
        std::string_view line = qlibc::TrimBlanks(raw);
        if (line.empty() || line[0] == '#' || line.starts_with("Listen") ||
            line.starts_with("NameVirtualHost"))
            return Visit::kNext;
        if (line.starts_with("<VirtualHost")) {
            size_t colon = line.find(':');
            // A block without a port cannot be told from the others: the file is refused.
            if (open || colon == std::string_view::npos) {
                QLIBC_ERR(QLIBC_E_BADTEXT);
                QLIBC_LOG(LOG_ERR, "VHost wrong format!" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
                failed = true;
                return Visit::kStop;
            }
            // The zeroed node starts with null names, which the test at the closing tag and the
            // free calls before each strdup count on.
            node.reset(static_cast<DRAV_VHOST_INFO *>(calloc(1, sizeof(DRAV_VHOST_INFO))));
            if (!node) return wrong("Failed to malloc.");
            node->kind = kind;
            std::string port(line.substr(colon + 1));
            // Drops the closing bracket: "<VirtualHost *:8080>" leaves "8080>" after the colon and
            // then "8080".
            if (!port.empty()) port.pop_back();
            node->port = atoi(port.c_str());
            open = true;
            skipping = closed = false;
            return Visit::kNext;
        }
        if (line == "</VirtualHost>") {
            // A second closing tag with no block opened in between is refused.
            if (!open && closed) {
                QLIBC_ERR(QLIBC_E_BADTEXT);
                QLIBC_LOG(LOG_ERR, "VHost wrong format!" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
                failed = true;
                return Visit::kStop;
            }
            // The skip of a "ServerName *" block ends with its block.
            open = skipping = false;
            closed = true;
            // A block that lacks a server name or a document root is dropped without an error.
            if (node && node->szServerName != nullptr && node->szServerName[0] != '\0' &&
                node->szDocumentRoot != nullptr && node->szDocumentRoot[0] != '\0') {
                DRAV_VHOST_INFO *p = node.release();
                if (ppTail == nullptr) {
                    list.reset(p);
                } else {
                    *ppTail = p;
                }
                ppTail = &p->pNext;
                ++count;
            }
            // Frees a block that was not taken over; after the release above there is nothing left
            // to free.
            node.reset();
            return Visit::kNext;
        }
        bool server = line.starts_with("ServerName"), root = line.starts_with("DocumentRoot");
        if (!server && !root) return Visit::kNext;
        // This test must come before node is used, because a skipped block has already freed it.
        if (skipping) return Visit::kNext;
        // Past this line node is set, as an open block that is not skipped has one.
        if (!open) return wrong("VHost wrong format: section not start with \"<VirtualHost\"");
        std::string value;
        if (server) {
            if (!ValueOf(line, szPath, &value)) return Visit::kNext;
            if (!value.empty() && value[0] == '*') {
                node.reset();
                skipping = true;
                return Visit::kNext;
            }
            // Cuts a port off the name: "host:8080" becomes "host".
            value = value.substr(0, value.find(':'));
            // When the directive is repeated in a block, the last one wins and the earlier copy is
            // freed.
            free(node->szServerName);
            node->szServerName = strdup(value.c_str());
            if (node->szServerName == nullptr) return wrong("Failed to malloc.");
            return Visit::kNext;
        }
        value.assign(qlibc::TrimBlanks(line.substr(strlen("DocumentRoot"))));
        size_t slash = value.find('/');
        if (slash == std::string::npos) {
            std::string text(line);
            QLIBC_LOG(LOG_ERR, "The format of virtual host configure file[%s] is wrong!! szBuf=%s",
                      szPath, text.c_str());
            failed = true;
            return Visit::kStop;
        }
        free(node->szDocumentRoot);
        // The root is stored without its first slash: "/var/www" becomes "var/www".
        node->szDocumentRoot = strdup(value.c_str() + slash + 1);
        if (node->szDocumentRoot == nullptr) return wrong("Failed to malloc.");
        return Visit::kNext;
    });
    if (rc == QLIBC_E_OPEN) {
        QLIBC_LOG(LOG_ERR, "Fail to open [%s] file. errno=%d/%m", szPath, errno);
        return -1;
    }
    // The owners free the nodes read so far, and *ppList is left untouched.
    if (rc != 0 || failed) return -1;
    *ppList = list.release();
    return count;
}

int DRAVVHostInfoGetAll(DRAV_VHOST_INFO **ppList) {
    if (ppList == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    DRAV_VHOST_INFO *pLists[2] = {nullptr, nullptr};
    int counts[2] = {0, 0};
    for (int kind = 0; kind < 2; ++kind) {
        counts[kind] = DRAVVHostInfoGet(kPaths[kind], kind, &pLists[kind]);
        if (counts[kind] < 0) {
            // When the first file fails this pointer is still null, which DRAVVHostInfoFree
            // accepts.
            DRAVVHostInfoFree(pLists[0]);
            return -1;
        }
    }
    // Starting at the head pointer itself covers an empty first list: the second one then becomes
    // the whole result.
    DRAV_VHOST_INFO **ppTail = &pLists[0];
    while (*ppTail != nullptr) ppTail = &(*ppTail)->pNext;
    *ppTail = pLists[1];
    *ppList = pLists[0];
    return counts[0] + counts[1];
}

void DRAVVHostInfoFree(DRAV_VHOST_INFO *pList) {
    while (pList != nullptr) {
        // The next pointer has to be read before its node is freed.
        DRAV_VHOST_INFO *pNext = pList->pNext;
        free(pList->szServerName);
        free(pList->szDocumentRoot);
        free(pList);
        pList = pNext;
    }
}
