#include <fnmatch.h>
#include <ftw.h>
#include <unistd.h>

#include <string_view>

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

// Every line with "RewriteEngine on" gains the line "RewriteOptions Inherit" after
// it, unless that line already follows. The new line goes after the whole line: put
// right after the words, it would take what follows them (a comment) as options.
int EditSiteFile(const char *path, const struct stat *sb, int type, struct FTW *where) {
    // Regular files only, links not followed; a pipe is never opened.
    if (type != FTW_F || !S_ISREG(sb->st_mode) ||
        fnmatch("*.alt_port*", path + where->base, 0) != 0)
        return 0;
    std::string content;
    struct stat st;
    if (ReadWholeFile(path, &content, &st) != 0 || !S_ISREG(st.st_mode)) {
        g_failed = true;
        return 0;
    }
    std::string edited;
    size_t from = 0;
    for (size_t at = content.find(kEngine); at != std::string::npos;
         at = content.find(kEngine, from)) {
        size_t end = LineEnd(content, at + kEngine.size());
        edited.append(content, from, end - from);
        if (std::string_view(content).substr(end, kInherit.size()) != kInherit)
            edited.append(kInherit);
        from = end;
    }
    edited.append(content, from, std::string::npos);
    if (edited != content && ReplaceFile(path, edited) < 0) g_failed = true;
    return 0;
}

}  // namespace

int UpdateApacheAltPortConf(void) {
    static const char *const kDirs[] = {"/usr/drav/etc/sites-available",
                                        "/usr/drav/etc/sites-enabled"};
    if (access(kDirs[0], F_OK) != 0 && access(kDirs[1], F_OK) != 0) return 0;
    g_failed = false;
    for (const char *dir : kDirs)
        if (access(dir, F_OK) == 0 && nftw(dir, EditSiteFile, 16, FTW_PHYS) != 0) g_failed = true;
    if (g_failed) UPDT_LIB_LOG("Fail to UpdateApacheAltPortConf");
    return 0;
}
