#include <arpa/inet.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/paths.h"
#include "core/cxx/text.h"
#include "share/nfs/nfs_internal.h"

namespace drav::nfs {

std::string ExportDir(std::string_view path) {
    std::vector<std::string_view> parts;
    for (std::string_view part : qlibc::Parts(path)) {
        if (part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    if (parts.empty()) return path.starts_with('/') ? "/" : "";
    std::string dir;
    for (std::string_view part : parts) {
        dir += '/';
        dir += part;
    }
    // A relative path stays one: it names no directory the server exports.
    return path.starts_with('/') ? dir : dir.substr(1);
}

std::string HostKey(const char *szHost) {
    char text[INET6_ADDRSTRLEN];
    in_addr v4;
    // The C library's reading of an IPv4 address takes octal, hexadecimal and short
    // forms too, as the server's lookup of the name does.
    if (inet_aton(szHost, &v4) != 0 && inet_ntop(AF_INET, &v4, text, sizeof(text)) != nullptr)
        return text;
    in6_addr v6;
    if (inet_pton(AF_INET6, szHost, &v6) == 1 &&
        inet_ntop(AF_INET6, &v6, text, sizeof(text)) != nullptr)
        return text;
    std::string key(szHost);
    for (char &c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return key;
}

}  // namespace drav::nfs
