// A stand-in for the appliance's extended partitioning tool at "/sbin/sfdisk",
// which the tests install inside the sandbox. It logs its call like the other
// stand-ins, keeps each device's table in "/tmp/sfdisk-state/<name>" (lines
// "N start size type"), writes partitions 1-4 as MBR entries with the
// signature into sector 0 of a device that is a regular file, and gives the
// options the tool's meaning: -N the partition, -j the gap behind the end of
// partition N-1, -o the absolute start, -z the size (-1 the rest), -t the type
// in hexadecimal, -E extended, -M1 the MS-DOS signature (the entries stay), --fast-delete A:B or
// -1, -D delete, "-l -uS -N" one line "<dev><N> <start> <size> <type> Linux". A partition past the
// disk's end or over another exits 1. The disk's size is
// "/.machine-fixture/md/<name>/size" in bytes (3907029168 sectors without it).
// Each call takes the first line of "/tmp/sfdisk-control": "fail" exits 1,
// "kill" ends the tool by SIGKILL.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Part {
    uint64_t start = 0, size = 0;
    unsigned type = 0;
};
using Table = std::map<int, Part>;

std::string Slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void LogCall(int argc, char **argv) {
    FILE *f = fopen("/tmp/standin.calls", "a");
    if (f == nullptr) return;
    fputs("/sbin/sfdisk", f);
    for (int i = 1; i < argc; ++i) fprintf(f, "\t%s", argv[i]);
    fputc('\n', f);
    fclose(f);
}

std::string TakeControl() {
    const char *path = "/tmp/sfdisk-control";
    std::string all = Slurp(path);
    if (all.empty()) return "";
    size_t eol = all.find('\n');
    std::string first = all.substr(0, eol);
    std::ofstream(path) << (eol == std::string::npos ? "" : all.substr(eol + 1));
    return first;
}

std::string Name(const std::string &dev) {
    return dev.substr(dev.rfind('/') + 1);
}

Table Load(const std::string &name) {
    Table t;
    std::istringstream in(Slurp("/tmp/sfdisk-state/" + name));
    int n;
    Part p;
    while (in >> n >> p.start >> p.size >> p.type) t[n] = p;
    return t;
}

void Save(const std::string &dev, const Table &t) {
    mkdir("/tmp/sfdisk-state", 0755);
    std::ofstream out("/tmp/sfdisk-state/" + Name(dev));
    for (const auto &[n, p] : t)
        out << n << " " << p.start << " " << p.size << " " << p.type << "\n";
    out.close();
    struct stat st;
    if (stat(dev.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    FILE *f = fopen(dev.c_str(), "r+");
    if (f == nullptr) return;
    unsigned char sector[512] = {};
    size_t got = fread(sector, 1, 512, f);
    (void)got;
    memset(sector + 446, 0, 64);
    for (int n = 1; n <= 4; ++n) {
        auto it = t.find(n);
        if (it == t.end()) continue;
        unsigned char *e = sector + 446 + 16 * (n - 1);
        e[4] = static_cast<unsigned char>(it->second.type);
        uint32_t start = static_cast<uint32_t>(it->second.start);
        uint32_t size = static_cast<uint32_t>(it->second.size);
        memcpy(e + 8, &start, 4);
        memcpy(e + 12, &size, 4);
    }
    sector[510] = 0x55;
    sector[511] = 0xAA;
    fseek(f, 0, SEEK_SET);
    fwrite(sector, 1, 512, f);
    fclose(f);
}

uint64_t DiskSectors(const std::string &dev) {
    std::string bytes = Slurp("/.machine-fixture/md/" + Name(dev) + "/size");
    return bytes.empty() ? 3907029168ULL : strtoull(bytes.c_str(), nullptr, 10) / 512;
}

bool Overlaps(const Table &t, int n, const Part &p) {
    for (const auto &[m, q] : t) {
        if (m == n || (m <= 4) != (n <= 4)) continue;
        if (p.start < q.start + q.size && q.start < p.start + p.size) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    LogCall(argc, argv);
    std::string control = TakeControl();
    if (control == "kill") raise(SIGKILL);
    if (control == "fail") return 1;

    bool list = false, del = false, signature = false, haveStart = false, haveGap = false;
    int n = 0;
    long long size = -1;
    uint64_t start = 0, gap = 0;
    unsigned type = 0x83;
    std::string range, dev;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-l")
            list = true;
        else if (a == "-D")
            del = true;
        else if (a == "-M1")
            signature = true;
        else if (a == "--fast-delete" && i + 1 < argc)
            range = argv[++i];
        else if (a.rfind("-N", 0) == 0)
            n = atoi(a.c_str() + 2);
        else if (a.rfind("-j", 0) == 0)
            haveGap = true, gap = strtoull(a.c_str() + 2, nullptr, 10);
        else if (a.rfind("-o", 0) == 0)
            haveStart = true, start = strtoull(a.c_str() + 2, nullptr, 10);
        else if (a.rfind("-z", 0) == 0)
            size = strtoll(a.c_str() + 2, nullptr, 10);
        else if (a.rfind("-t", 0) == 0)
            type = static_cast<unsigned>(strtoul(a.c_str() + 2, nullptr, 16));
        else if (a[0] != '-')
            dev = a;
    }
    if (dev.empty()) return 2;
    Table t = Load(Name(dev));
    if (list) {
        auto it = t.find(n);
        if (it != t.end())
            printf("%s%d %llu %llu %x Linux\n", dev.c_str(), n,
                   static_cast<unsigned long long>(it->second.start),
                   static_cast<unsigned long long>(it->second.size), it->second.type);
        return 0;
    }
    if (signature) {
        // The signature only: the entries stay.
    } else if (!range.empty()) {
        int from = 1, to = 128;
        if (range != "-1" && sscanf(range.c_str(), "%d:%d", &from, &to) != 2) return 2;
        int before = static_cast<int>(t.size());
        for (int m = from; m <= to; ++m) t.erase(m);
        if (static_cast<int>(t.size()) == before) return 1;  // nothing to delete
    } else if (del) {
        if (t.erase(n) == 0) return 1;
    } else {
        if (n <= 0 || (!haveGap && !haveStart)) return 2;
        Part p;
        if (haveStart) {
            p.start = start;
        } else {
            auto prev = t.find(n - 1);
            p.start = (prev != t.end() ? prev->second.start + prev->second.size : 0) + gap;
        }
        const uint64_t sectors = DiskSectors(dev);
        if (p.start >= sectors) return 1;
        p.size = size < 0 ? sectors - p.start : static_cast<uint64_t>(size);
        p.type = type;
        if (p.size == 0 || p.start + p.size > sectors || Overlaps(t, n, p)) return 1;
        t[n] = p;
    }
    Save(dev, t);
    printf("OK\n");
    return 0;
}
