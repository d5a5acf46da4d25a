/*
 * Learns how pppd splits a secret into words by running it on a made-up options file and cutting
 * the word it rejects out of its error message.
 */
#include "support/pppd.h"

#include <unistd.h>

#include "support/child.h"
#include "support/files.h"

namespace testsupport {

std::string PppdMissing() {
    if (access(kPppd, X_OK) != 0)
        return std::string(kPppd) + " is not installed (Debian package ppp)";
    return "";
}

PppdWord PppdSecret(const std::string &rest) {
    constexpr const char *kOptions = "/tmp/pppd-words";
    constexpr const char *kMark = "pppoe-secret=";
    const std::string line = rest.empty() || rest.back() != '\n' ? rest + "\n" : rest;
    MakeDirs("/etc/ppp");
    WriteFile("/etc/ppp/options", "");
    // For rest "abc" the file holds "ipparam abc" and "pppoe-secret=abc"; pppd rejects the second,
    // and "abc" is left once the mark is cut.
    WriteFile(kOptions, "ipparam " + line + kMark + line);
    ChildResult r = RunChild({kPppd, "file", kOptions});
    PppdWord got;
    const std::string intro = "unrecognized option '";
    // The last quote ends the word, since the secret may hold quotes itself.
    size_t at = r.err.find(intro), end = r.err.rfind('\'');
    if (at == std::string::npos || end == std::string::npos || end < at + intro.size()) {
        got.why = "pppd exited with " + std::to_string(r.status) + ": " + r.err;
        return got;
    }
    const std::string named = r.err.substr(at + intro.size(), end - at - intro.size());
    // With "abc def", ipparam takes "abc" and pppd names "def", which lacks the mark.
    if (named.rfind(kMark, 0) != 0) {
        got.why = "another word after the secret: '" + named + "'";
        return got;
    }
    got.ok = true;
    got.word = named.substr(std::string(kMark).size());
    return got;
}

}  // namespace testsupport
