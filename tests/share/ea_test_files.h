// What the side-file tests share: big-endian numbers for files laid out by
// hand, the golden stream files and the attributes of a stream file.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cxx/owners.h"
#include "drav/share_owners.h"
#include "drav_share.h"
#include "support/files.h"

namespace eatest {

inline std::string Be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
inline std::string Be16(uint16_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The bytes of a golden file under tests/share/ea_stream/.
inline std::string Hex(const std::string &name) {
    return testsupport::ReadHexFile(std::string(PROJECT_SOURCE_DIR "/tests/share/ea_stream/") +
                                    name);
}

// Every attribute of a stream file as "name=value", in table order.
inline std::vector<std::string> StreamAttrs(const std::string &path) {
    qlibc::Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    drav::EAStreamPtr h(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_READ));
    if (h == nullptr) return {"(unreadable)"};
    std::vector<std::string> out;
    for (int i = 0; i < h->header.numAttrs; ++i) {
        const DRAV_EA_ENTRY &e = h->pEntries[i];
        std::string value(e.length, '\0');
        if (pread(fd.Get(), value.data(), value.size(), e.offset) != static_cast<ssize_t>(e.length))
            value = "(short)";
        out.push_back(std::string(e.szName) + "=" + value);
    }
    return out;
}

}  // namespace eatest
