/*
 * Reads, writes and inspects files for test fixtures. The writing helpers make missing parent
 * folders and report trouble as gtest failures, while some readers turn a missing file into an
 * empty or marker value that the test has to tell apart itself.
 */
#include "support/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace testsupport {

void MakeDirs(const std::string &path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // An error does not count when the path turns out to be a directory after all.
    if (ec && !std::filesystem::is_directory(path))
        ADD_FAILURE() << "cannot make " << path << ": " << ec.message();
}

void WriteFile(const std::string &path, const std::string &content, mode_t mode) {
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) MakeDirs(parent);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closed before the check, so that an error in flushing the last bytes is seen as well.
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << path;
    // The umask limits the mode of a new file and an existing file keeps its old one; chmod sets
    // exactly the mode asked for.
    if (chmod(path.c_str(), mode) != 0) ADD_FAILURE() << "cannot chmod " << path;
}

mode_t ModeOf(const std::string &path) {
    struct stat st = {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened reads as an empty string, with no test failure.
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string &path) {
    struct stat st;
    // lstat, so a dangling link counts as existing; Inode follows links and gives 0 for it.
    return lstat(path.c_str(), &st) == 0;
}

ino_t Inode(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string LinkOf(const std::string &path) {
    // readlink adds no terminator; the zeroed buffer with one byte held back supplies it.
    char buf[4096] = {};
    return readlink(path.c_str(), buf, sizeof(buf) - 1) < 0 ? std::string("(none)")
                                                            : std::string(buf);
}

void PlantLink(const std::string &target, const std::string &path) {
    const size_t slash = path.rfind('/');
    // A link directly under "/" has its slash at 0 and needs no parent made.
    if (slash != std::string::npos && slash > 0) MakeDirs(path.substr(0, slash));
    (void)unlink(path.c_str());
    ASSERT_EQ(0, symlink(target.c_str(), path.c_str())) << path;
}

std::vector<std::string> ReadLines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void WriteKeyValues(const std::string &path,
                    const std::vector<std::pair<std::string, std::string>> &pairs) {
    std::string text;
    // Values are written as they are, without escaping quotes inside them.
    for (const auto &[k, v] : pairs) text += k + "=\"" + v + "\"\n";
    WriteFile(path, text);
}

std::vector<std::string> ListTree(const std::string &root) {
    std::vector<std::string> out;
    // The directory iterator would throw on a missing root.
    if (!Exists(root)) return out;
    for (const auto &e : std::filesystem::recursive_directory_iterator(root)) {
        // root must come without a trailing slash: for "/a", the entry "/a/b/c" becomes "b/c".
        std::string rel = e.path().string().substr(root.size() + 1);
        if (e.is_symlink()) rel += " ->";
        out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string ReadHexFile(const std::string &path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::string bytes, line;
    while (std::getline(in, line)) {
        // Without a "#", find gives npos and the whole line is kept. "0a ff # end" adds the two
        // bytes 0x0a and 0xff; a word that does not start as a hex number makes stoi throw.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string pair;
        while (words >> pair) bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
    }
    return bytes;
}

}  // namespace testsupport
