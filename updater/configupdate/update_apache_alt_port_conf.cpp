#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/fs.h"
#include "core/cxx/owners.h"

#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

namespace {

constexpr std::string_view kEngine = "RewriteEngine on";
constexpr std::string_view kInherit = "\nRewriteOptions Inherit";

bool g_failed = false;

// The end of the line that holds the byte at: its newline, or the content's end.
// A line ending in a backslash goes on in the next, as the web server reads it.
size_t LineEnd(const std::string &content, size_t at) {
    for (size_t eol = content.find('\n', at);; eol = content.find('\n', eol + 1)) {
        if (eol == std::string::npos) return content.size();
        size_t last = eol;
        if (last > at && content[last - 1] == '\r') --last;
        if (last == at || content[last - 1] != '\\') return eol;
    }
}

// Whether the text ends in a backslash, before a CR or not: a line end after it
// makes the server join the next line.
bool EndsInBackslash(std::string_view text) {
    if (text.ends_with('\r')) text.remove_suffix(1);
    return text.ends_with('\\');
}

// Every line with "RewriteEngine on" gains the line "RewriteOptions Inherit" after
// it, unless that line already follows. The new line goes after the whole line: put
// right after the words, it would take what follows them (a comment) as options.
void EditSiteFile(const std::string &path) {
    std::string content;
    struct stat st;
    // Regular files only; a pipe is never opened.
    if (ReadWholeFile(path.c_str(), &content, &st) != 0 || !S_ISREG(st.st_mode)) {
        g_failed = true;
        return;
    }
    std::string edited;
    size_t from = 0;
    for (size_t at = content.find(kEngine); at != std::string::npos;
         at = content.find(kEngine, from)) {
        size_t end = LineEnd(content, at + kEngine.size());
        edited.append(content, from, end - from);
        if (std::string_view(content).substr(end, kInherit.size()) != kInherit) {
            // A last line without its newline that ends in a backslash would go on in
            // the added one: a blank after the backslash ends it where it ends now.
            if (end == content.size() && EndsInBackslash(content)) edited += ' ';
            edited.append(kInherit);
        }
        from = end;
    }
    edited.append(content, from, std::string::npos);
    if (edited != content && ReplaceFile(path.c_str(), edited) < 0) g_failed = true;
}

// The site files below a folder of the web server's, walked without following
// a link.
void EditSiteFilesIn(const char *szDir) {
    const qlibc::Fd top(qlibc::dirs::OpenRootDir(szDir));
    if (!top.Ok()) {
        if (errno != ENOENT) g_failed = true;
        return;
    }
    // The names from the folder down to the directory whose entries are met.
    std::vector<std::string> levels;
    const auto entry = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        unsigned char type = m.type;
        struct stat st;
        if (type == DT_UNKNOWN && fstatat(m.dir, m.name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        if (type == DT_DIR) return true;
        if (type != DT_REG || fnmatch("*.alt_port*", m.name, 0) != 0) return false;
        std::string path(szDir);
        for (size_t i = 0; i + 1 < m.depth && i < levels.size(); ++i) path += "/" + levels[i];
        EditSiteFile(path + "/" + m.name);
        return false;
    };
    const auto entered = [&](const qlibc::dirs::Met &m, int, qlibc::dirs::FirstError *) {
        levels.resize(m.depth - 1);
        levels.emplace_back(m.name);
        return true;
    };
    if (!qlibc::dirs::WalkIn(top.Get(), {.entry = entry, .entered = entered})) g_failed = true;
}

}  // namespace

int UpdateApacheAltPortConf(void) {
    static const char *const kDirs[] = {"/usr/drav/etc/sites-available",
                                        "/usr/drav/etc/sites-enabled"};
    if (!qlibc::Exists(kDirs[0]) && !qlibc::Exists(kDirs[1])) return 0;
    g_failed = false;
    for (const char *dir : kDirs) EditSiteFilesIn(dir);
    if (g_failed) UPDT_LIB_LOG("Fail to UpdateApacheAltPortConf");
    return 0;
}
