/*
 * Sends one fixed-size request over a local stream socket and turns the daemon's integer answer
 * into 0 or -1. The support check and the name check come before the socket is opened, and the
 * descriptor's owner closes it on every way out.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "share/index/index_internal.h"

namespace {

// The daemon's request: the operation, then the share name with its NUL.
constexpr size_t kMessage = 500;
constexpr size_t kMaxName = 492;

}  // namespace

int DRAVIndexFIndexNotify(const char *szShareName, int operation) {
    IndexSupportInit();
    if (IndexIsFileIndexSupported() != 1) return QLIBC_FAIL(DRAV_E_INDEX_UNSUPPORTED);
    // A name cut short would name another share.
    if (szShareName == nullptr || strlen(szShareName) > kMaxName) return QLIBC_FAIL(QLIBC_E_PARAM);
    // Zero filling supplies the name's NUL: four bytes of operation and at most 492 of name leave
    // at least four zero bytes of the 500.
    unsigned char message[kMessage] = {};
    memcpy(message, &operation, sizeof(operation));
    memcpy(message + sizeof(operation), szShareName, strlen(szShareName));
    qlibc::Fd sock(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock.Ok()) return QLIBC_FAIL(QLIBC_E_OPEN);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, drav::index::kFIndexSocket, strlen(drav::index::kFIndexSocket));
    // The length counts the path without its NUL: 2 + 19 = 21 bytes on Linux.
    const socklen_t cbAddr = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) +
                                                    strlen(drav::index::kFIndexSocket));
    if (connect(sock.Get(), reinterpret_cast<struct sockaddr *>(&addr), cbAddr) != 0)
        return QLIBC_FAIL(QLIBC_E_OPEN);
    if (!qlibc::WriteAll(sock.Get(), message, sizeof(message))) return QLIBC_FAIL(QLIBC_E_WRITE);
    int answer = -1;
    if (!qlibc::ReadExactly(sock.Get(), &answer, sizeof(answer))) return QLIBC_FAIL(QLIBC_E_READ);
    // Any answer from zero up counts as success; its value is not passed on.
    return answer >= 0 ? 0 : -1;
}
