#include <algorithm>
#include <cstring>
#include <vector>

#include "core/cxx/paths.h"
#include "core/proc/proc_internal.h"

namespace qlibc::proc {
namespace {

using Words = std::vector<std::string_view>;

// Programs that change the file tree at the paths they are given, whatever
// their options.
constexpr std::string_view kWriters[] = {
    "chattr", "chgrp",    "chmod",  "chown",   "cp",       "cpio",  "dd",  "install",
    "ln",     "mkdir",    "mkfifo", "mknod",   "mktemp",   "mount", "mv",  "patch",
    "rm",     "rmdir",    "rsync",  "setfacl", "setfattr", "shred", "tar", "tee",
    "touch",  "truncate", "umount", "unlink",  "unzip",
};

// Programs that run the program in their words: each later word is judged as
// a program, so that no option of theirs hides one.
constexpr std::string_view kWrappers[] = {
    "busybox", "chroot",  "chrt",    "doas",    "env",     "flock",  "ionice",
    "nice",    "nohup",   "nsenter", "runuser", "setpriv", "setsid", "stdbuf",
    "sudo",    "taskset", "timeout", "unshare", "xargs",
};

constexpr std::string_view kShells[] = {"ash", "bash", "dash", "ksh", "mksh", "sh", "zsh"};

// Compressors write the file beside the one given unless told to write their
// standard output, or only to test or list it.
constexpr std::string_view kPackers[] = {"bunzip2", "bzip2", "gunzip", "gzip",
                                         "lzma",    "unxz",  "xz",     "zstd"};

template <size_t N>
bool In(const std::string_view (&table)[N], std::string_view name) {
    return std::find(std::begin(table), std::end(table), name) != std::end(table);
}

std::string_view Last(std::string_view word) {
    return qlibc::CutLast(word).name;
}

// A short option cluster ("-ec") that holds letter.
bool ShortHas(std::string_view word, char letter) {
    return word.size() > 1 && word[0] == '-' && word[1] != '-' &&
           word.find(letter, 1) != std::string_view::npos;
}

bool AnyWord(const Words &args, bool (*is)(std::string_view)) {
    return std::any_of(args.begin(), args.end(), is);
}

// A shell given its line rather than a script file (-c, or its standard
// input): the line can redirect into any path.
bool ShellTakesLine(const Words &args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view w = args[i];
        if (ShortHas(w, 'c') || ShortHas(w, 's')) return true;
        if (w.empty() || (w[0] != '-' && w[0] != '+')) return false;
        // The set options' names are words of their own.
        if (w == "-o" || w == "+o" || w == "-O" || w == "+O") ++i;
    }
    return true;
}

// Whether name, started with args after it, writes paths.
bool Writes(std::string_view name, const Words &args) {
    if (In(kWriters, name) || name.starts_with("mount.") || name.starts_with("umount."))
        return true;
    if (In(kShells, name)) return ShellTakesLine(args);
    if (name == "sed")
        return AnyWord(args, [](std::string_view w) {
            return ShortHas(w, 'i') || w.starts_with("--in-place");
        });
    if (name == "find")
        return AnyWord(args, [](std::string_view w) {
            return w == "-delete" || w.starts_with("-exec") || w.starts_with("-ok") ||
                   w.starts_with("-fprint") || w == "-fls";
        });
    if (In(kPackers, name))
        return !AnyWord(args, [](std::string_view w) {
            return ShortHas(w, 'c') || ShortHas(w, 't') || ShortHas(w, 'l') || w == "--stdout" ||
                   w == "--to-stdout" || w == "--test" || w == "--list";
        });
    return false;
}

// The writer that words[at] started with the words after it runs, or empty.
std::string_view WriterFrom(const Words &words, size_t at) {
    const std::string_view name = Last(words[at]);
    const Words args(words.begin() + static_cast<long>(at) + 1, words.end());
    if (Writes(name, args)) return name;
    if (!In(kWrappers, name)) return {};
    for (size_t i = at + 1; i < words.size(); ++i)
        if (std::string_view inner = WriterFrom(words, i); !inner.empty()) return inner;
    return {};
}

}  // namespace

// Compared by its address: no program's name can be it.
const char kCallersProgram[] = "a C caller's own program";

std::string_view PathWriterOf(const char *szPath, char *const argv[]) {
    Words words;
    for (size_t i = 0; argv != nullptr && argv[i] != nullptr; ++i) words.emplace_back(argv[i]);
    if (words.empty()) words.emplace_back(szPath);
    // The file started decides, and so does its argv[0]: a multi-call program
    // runs what argv[0] names.
    if (std::string_view started = WriterFrom(words, 0); !started.empty()) return started;
    words[0] = szPath;
    return WriterFrom(words, 0);
}

}  // namespace qlibc::proc
