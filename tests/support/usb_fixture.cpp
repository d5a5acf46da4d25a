/*
 * Fakes external disks with ordinary files, so that code reading sectors, sizes and mounts finds
 * what a test laid out. A disk's first sector is written whole and later patched in place, so
 * ExternalDisk must come before MakeBackupDisk for the same name. Sizes and mount lines go under
 * one fixture directory, while the tables grow by rewriting their old text with the new lines
 * added.
 */
#include "support/usb_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/drav_fixture.h"
#include "support/files.h"

namespace testsupport {

namespace {

constexpr const char *kFixture = "/.machine-fixture";

void Poke(const std::string &path, long at, const std::string &bytes) {
    FILE *f = fopen(path.c_str(), "r+e");
    ASSERT_NE(nullptr, f) << path;
    ASSERT_EQ(0, fseek(f, at, SEEK_SET));
    ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), f));
    ASSERT_EQ(0, fclose(f));
}

}  // namespace

void ExternalDisk(const std::string &name, unsigned sizeMiB) {
    std::string sector(512, '\0');
    sector[510] = '\x55';
    sector[511] = '\xAA';
    WriteFile("/dev/" + name, sector);
    if (sizeMiB == 0) return;
    MakeDirs(std::string(kFixture) + "/md/" + name);
    WriteFile(std::string(kFixture) + "/md/" + name + "/size",
              std::to_string(static_cast<unsigned long long>(sizeMiB) << 20) + "\n");
}

void MakeBackupDisk(const std::string &name) {
    const std::string node = "/dev/" + name;
    std::string entry(16, '\0');
    entry[4] = 0x07;
    const unsigned start = 16065;
    // Little-endian start sector: 16065 is 0x3EC1, so bytes 8 to 11 become C1 3E 00 00.
    for (int i = 0; i < 4; ++i) entry[8 + i] = static_cast<char>(start >> (8 * i));
    Poke(node, 446, entry);
    std::string marker = "U6S5B4B3K2P1M0G";
    marker.resize(512, '\0');
    // The seek passes the end of the 512-byte file, so this write grows it to 16065 sectors; the
    // gap reads as zeros.
    Poke(node, 16064L * 512, marker);
}

void MountTable(const std::vector<Mount> &mounts) {
    MakeDirs(kFixture);
    std::string text;
    for (const Mount &m : mounts) {
        text += m.device + " " + m.dir + " " + m.type + " " + m.options + " 0 0\n";
        // A directory already mounted keeps its first size and options; only the table's text
        // changes.
        if (m.sizeMiB > 0 && !IsMounted(m.dir))
            MountTmpfs(m.device, m.dir, m.sizeMiB, m.options.substr(0, 2) == "ro");
    }
    WriteFile(std::string(kFixture) + "/mounts", text);
}

void TableLines(const std::string &table, const std::vector<std::string> &lines) {
    const std::string path = "/tmp/" + table;
    std::string text = Exists(path) ? ReadFile(path) : "";
    for (const std::string &line : lines) text += line + "\n";
    WriteFile(path, text);
}

}  // namespace testsupport
