// What the PPPoE modules share.
#pragma once

#include <string>
#include <string_view>

namespace drav::pppoe {

inline constexpr const char kDir[] = "/etc/ppp";
inline constexpr const char kConf[] = "/etc/ppp/pppoe.conf";
inline constexpr const char kSecrets[] = "/etc/ppp/pap-secrets";
inline constexpr const char kModule[] = "service_pppoe";

// An account change is made whole beside the two files first: the new secrets
// file at kSecretsNext, then the new pppoe.conf, edited at kConfStage and renamed
// to kConfNext. The rename to kConfNext commits the change; both new files then
// take their places.
inline constexpr const char kSecretsNext[] = "/etc/ppp/pap-secrets.new";
inline constexpr const char kConfStage[] = "/etc/ppp/pppoe.conf.stage";
inline constexpr const char kConfNext[] = "/etc/ppp/pppoe.conf.new";

// Puts the new files of a committed change (kConfNext stands) in their places; a
// change that stopped after its commit is finished so by the next call of the
// family. 0, or -1 with the code recorded and a log line.
int FinishChange();

// Both hold a secret in the caller's string, whose room they reserve first so
// that it never moves (a string that grows leaves copies behind): the caller
// wipes that one string.
//
// The secret appended to *pOut as one word of the PPP daemon's secrets and
// options files: in double quotes, with '\' and '"' escaped.
void AppendSecretWord(std::string_view secret, std::string *pOut);

// *pWord set to the first word of text as the PPP daemon reads a word of those
// files: blanks and a comment before it passed over, quoted parts ('"' or '\'')
// taken whole, a backslash escaping the next character (its C letters, "\s",
// octal and "\x" hex). A comment, or nothing, gives an empty word.
void ReadWord(std::string_view text, std::string *pWord);

// Runs one of the PPPoE scripts ("/usr/sbin/adsl-start", "/usr/sbin/adsl-stop")
// without a shell, its output on the null device: its exit status, or -1 when
// it could not run or did not exit.
int RunScript(const char *szPath);

}  // namespace drav::pppoe
