/*
 * Captures directory trees from disk into sorted maps, computes what a list of changes should make
 * of them, and reports the differences as text. A test takes a SnapshotTree(), derives the
 * expected tree with Applied(), and compares it with a later snapshot through TreeDiff() or
 * TreeDump(). ApplyToDisk() and ResetTree() go the other way and change the disk. The relative
 * forms key entries by their path below a root, so that trees in different places can be compared.
 * Several loops rely on the map's order, in which a folder comes before its contents.
 */
#include "support/tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "support/files.h"

namespace testsupport {
namespace {

void Walk(const std::string &path, Tree *tree) {
    struct stat st;
    // lstat keeps a link a link: its target is recorded as text and never walked, so a link to a
    // parent folder cannot cause an endless descent.
    if (lstat(path.c_str(), &st) != 0) return;
    TreeEntry e{'f', static_cast<mode_t>(st.st_mode & 07777), ""};
    if (S_ISDIR(st.st_mode)) {
        e.kind = 'd';
        (*tree)[path] = e;
        std::error_code ec;
        for (const auto &child : std::filesystem::directory_iterator(path, ec))
            Walk(child.path().string(), tree);
    } else if (S_ISLNK(st.st_mode)) {
        char target[4096];
        // readlink adds no terminating zero, so the length must come from its result; a failed
        // read leaves the target empty.
        ssize_t n = readlink(path.c_str(), target, sizeof target);
        e.kind = 'l';
        e.data.assign(target, n > 0 ? static_cast<size_t>(n) : 0);
        (*tree)[path] = e;
    } else if (S_ISREG(st.st_mode)) {
        e.data = ReadFile(path);
        (*tree)[path] = e;
    }
}

std::string Show(const TreeEntry &e) {
    std::ostringstream s;
    s << e.kind << " " << std::oct << e.mode;
    if (e.kind != 'd') s << " \"" << e.data << "\"";
    return s.str();
}

// The check for '/' keeps siblings apart: "/a/b" is under "/a", while "/ab" shares the prefix but
// has 'b' at index 2.
bool Under(const std::string &path, const std::string &dir) {
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                           path[dir.size()] == '/');
}

}  // namespace

Tree SnapshotTree(const std::vector<std::string> &roots) {
    Tree tree;
    for (const auto &root : roots) Walk(root, &tree);
    return tree;
}

TreeChange File(const std::string &path, const std::string &data, mode_t mode) {
    return {path, 'f', data, mode};
}
TreeChange Dir(const std::string &path, mode_t mode) {
    return {path, 'd', "", mode};
}
TreeChange Gone(const std::string &path) {
    return {path, '-', "", 0};
}

void ApplyToDisk(const std::vector<TreeChange> &changes) {
    // The changes take effect in list order, so a removal followed by a file at the same path
    // replaces what was there.
    for (const auto &c : changes) {
        std::error_code ec;
        if (c.kind == '-') {
            std::filesystem::remove_all(c.path, ec);
        } else if (c.kind == 'd') {
            MakeDirs(c.path);
            (void)chmod(c.path.c_str(), c.mode);
        } else {
            WriteFile(c.path, c.data, c.mode);
        }
    }
}

void ResetTree(const Tree &want, const std::vector<std::string> &roots) {
    const Tree got = SnapshotTree(roots);
    // Deepest first, so that a folder is empty before its turn.
    for (auto it = got.rbegin(); it != got.rend(); ++it) {
        auto w = want.find(it->first);
        // An entry of the wanted kind stays for the second pass to compare. One of another kind
        // has to go now, since a file cannot be written where a folder stands.
        if (w != want.end() && w->second.kind == it->second.kind) continue;
        std::error_code ec;
        std::filesystem::remove_all(it->first, ec);
    }
    // got still describes the disk before the removals. An entry removed for its kind differs from
    // the wanted one there too, so it is not skipped here.
    for (const auto &[path, e] : want) {
        auto g = got.find(path);
        if (g != got.end() && g->second == e) continue;
        if (e.kind == 'd')
            MakeDirs(path);
        else if (e.kind == 'l')
            (void)symlink(e.data.c_str(), path.c_str());
        else
            WriteFile(path, e.data, e.mode);
        (void)chmod(path.c_str(), e.mode);
    }
}

// Works on its own copy of the tree. Parents are not added for a change, so a folder that is new
// on disk needs its own Dir() to appear in the result.
Tree Applied(Tree tree, const std::vector<TreeChange> &changes) {
    for (const auto &c : changes) {
        if (c.kind == '-') {
            for (auto it = tree.begin(); it != tree.end();)
                it = Under(it->first, c.path) ? tree.erase(it) : std::next(it);
            continue;
        }
        tree[c.path] = {c.kind, c.mode, c.data};
    }
    return tree;
}

std::string TreeDiff(const Tree &want, const Tree &got) {
    std::ostringstream s;
    for (const auto &[path, e] : want) {
        auto it = got.find(path);
        if (it == got.end())
            s << "missing " << path << ": " << Show(e) << "\n";
        else if (!(it->second == e))
            s << "differs " << path << ":\n  want " << Show(e) << "\n  got  " << Show(it->second)
              << "\n";
    }
    for (const auto &[path, e] : got)
        if (want.find(path) == want.end()) s << "extra " << path << ": " << Show(e) << "\n";
    return s.str();
}

// Removed paths come first, then new and changed ones alike with "+" and their new state; the old
// state of a changed entry is not shown.
std::string TreeDump(const Tree &base, const Tree &got) {
    std::ostringstream s;
    for (const auto &[path, e] : base)
        if (got.find(path) == got.end()) s << "- " << path << "\n";
    for (const auto &[path, e] : got) {
        auto it = base.find(path);
        if (it == base.end() || !(it->second == e)) s << "+ " << path << " " << Show(e) << "\n";
    }
    return s.str();
}

namespace {

// With root "/src", the path "/src/a/b" loses 4 + 1 characters and becomes "a/b". The root must
// therefore come without a trailing slash.
std::string Relative(const std::string &path, const std::string &root) {
    return path == root ? "." : path.substr(root.size() + 1);
}

std::string Show(const TreeStamp &s) {
    std::ostringstream o;
    o << s.uid << ":" << s.gid << " atime " << s.atimeNs << " mtime " << s.mtimeNs;
    return o.str();
}

}  // namespace

Tree RelativeTree(const std::string &root) {
    Tree out;
    for (const auto &[path, e] : SnapshotTree({root})) out[Relative(path, root)] = e;
    return out;
}

Stamps RelativeStamps(const std::string &root) {
    Stamps out;
    std::error_code ec;
    auto add = [&](const std::string &path) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return;
        out[Relative(path, root)] = {st.st_uid, st.st_gid,
                                     st.st_atim.tv_sec * 1000000000LL + st.st_atim.tv_nsec,
                                     st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    };
    if (!Exists(root)) return out;
    // Each folder is stamped before its contents are listed, because listing a folder can itself
    // move its access time.
    add(root);
    for (const auto &e : std::filesystem::recursive_directory_iterator(root, ec))
        add(e.path().string());
    return out;
}

std::string StampsDiff(const Stamps &want, const Stamps &got) {
    std::ostringstream s;
    for (const auto &[path, e] : want) {
        auto it = got.find(path);
        if (it == got.end())
            s << "missing " << path << "\n";
        else if (!(it->second == e))
            s << "differs " << path << ":\n  want " << Show(e) << "\n  got  " << Show(it->second)
              << "\n";
    }
    for (const auto &[path, e] : got)
        if (want.find(path) == want.end()) s << "extra " << path << "\n";
    return s.str();
}

}  // namespace testsupport
