// A stand-in for "/sbin/mdadm", which the tests install inside the sandbox
// (support/drav_fixture.h InstallMdadm). It logs its call like the other
// stand-ins; a call whose arguments, joined by blanks, begin with a prefix of
// "/tmp/mdadm-fail" (lines "<status>\t<prefix>") exits with that status and
// changes nothing. It keeps the arrays it made, their members and the
// superblock of every device in one state file, "/tmp/mdadm-state", and after
// each change writes the arrays' md request answers and sysfs directories
// (support/md_fixture.h) when "/sys/block" is the test's tmpfs, so that the
// library reads them as the kernel's. Rebuilds are instant: a member added to
// a free slot, or a spare taking the slot of a failed member, is in sync at
// once.
//
//   -C /dev/mdN -e V ... -lL [-f] -nK [-xS] [-z KiB] DEV... missing...
//                            a new array (one the state holds is replaced)
//   /dev/mdN -A [-f] [-u UUID] --run DEV...
//                            the devices whose superblock has the UUID (any
//                            without -u) form the array again
//   /dev/mdN -a DEV, --grow /dev/mdN -a DEV (linear)
//   --grow /dev/mdN -n K     spares take the new slots
//   /dev/mdN -f DEV, /dev/mdN -r DEV (only a faulty member or a spare)
//   -S /dev/mdN              the superblocks stay
//   -E DEV                   the 1.x form of its superblock (with its data
//                            offset: --data-offset=<KiB>K of its creation,
//                            else the sectors in "/tmp/mdadm-data-offset",
//                            else 2048) or the 0.90 form; a
//                            device the state does not know prints the file
//                            "/tmp/mdadm-E/<name>" when there is one
//   --zero-superblock DEV    refused on a member of a running array
// A "--" ends the options as it does for the tool: every word after it is a
// device, whatever it begins with; the calls above are read with it left out.
// An array the state does not hold (one a test wrote itself) is left alone:
// the calls on it succeed and change nothing. A level written into an array's
// "/sys/block/mdN/md/level" ("raid5") is the array's level from the next call.
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <linux/magic.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/drav_fixture.h"
#include "support/md_fixture.h"

namespace {

constexpr const char *kState = testsupport::kMdadmState;

struct Member {
    std::string dev;
    int slot = -1;  // -1: a spare
    std::string state = "in_sync";
};

struct Array {
    int kernelLevel = 1, raidDisks = 0, major = 1, minor = 2, sizeKiB = 1024;
    std::string uuid;
    long long dataOffset = 2048;  // sectors
    std::vector<Member> members;
};

struct Superblock {
    int md = 0, kernelLevel = 1, raidDisks = 0, major = 1, minor = 2, role = -1, events = 0;
    std::string uuid;
    long long dataOffset = 2048;
};

struct State {
    int created = 0;
    std::map<int, Array> arrays;
    std::map<std::string, Superblock> sbs;
};

std::string Slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Name(const std::string &dev) {
    return dev.substr(dev.rfind('/') + 1);
}

State Load() {
    State st;
    std::istringstream in(Slurp(kState));
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        std::string kind;
        l >> kind;
        if (kind == "created") {
            l >> st.created;
        } else if (kind == "array") {
            int n;
            Array a;
            l >> n >> a.kernelLevel >> a.raidDisks >> a.major >> a.minor >> a.sizeKiB >> a.uuid >>
                a.dataOffset;
            st.arrays[n] = a;
        } else if (kind == "member") {
            int n;
            Member m;
            l >> n >> m.dev >> m.slot >> m.state;
            st.arrays[n].members.push_back(m);
        } else if (kind == "sb") {
            std::string dev;
            Superblock s;
            l >> dev >> s.md >> s.kernelLevel >> s.raidDisks >> s.major >> s.minor >> s.role >>
                s.events >> s.uuid >> s.dataOffset;
            st.sbs[dev] = s;
        }
    }
    return st;
}

void Save(const State &st) {
    std::ofstream out(kState);
    out << "created " << st.created << "\n";
    for (const auto &[n, a] : st.arrays) {
        out << "array " << n << " " << a.kernelLevel << " " << a.raidDisks << " " << a.major << " "
            << a.minor << " " << a.sizeKiB << " " << a.uuid << " " << a.dataOffset << "\n";
        for (const Member &m : a.members)
            out << "member " << n << " " << m.dev << " " << m.slot << " " << m.state << "\n";
    }
    for (const auto &[dev, s] : st.sbs)
        out << "sb " << dev << " " << s.md << " " << s.kernelLevel << " " << s.raidDisks << " "
            << s.major << " " << s.minor << " " << s.role << " " << s.events << " " << s.uuid << " "
            << s.dataOffset << "\n";
}

bool SysBlockIsOurs() {
    struct statfs fs;
    return statfs("/sys/block", &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}

// The arrays as the kernel would show them, for those the state had before
// and has now.
void Publish(const State &before, const State &after) {
    if (!SysBlockIsOurs()) return;
    // The bad-sector remapping switch stays as the library set it.
    std::map<int, std::string> remap;
    auto remapFile = [](int n) { return "/sys/block/md" + std::to_string(n) + "/md/auto_remap"; };
    for (const auto &entry : before.arrays) {
        std::string value = Slurp(remapFile(entry.first));
        if (!value.empty()) remap[entry.first] = value;
        testsupport::RemoveMdArray(entry.first);
    }
    for (const auto &[n, a] : after.arrays) {
        testsupport::RemoveMdArray(n);
        testsupport::MdArray md;
        md.number = n;
        md.kernelLevel = a.kernelLevel;
        md.sbMajor = a.major;
        md.sbMinor = a.minor;
        md.sizeKiB = a.sizeKiB;
        md.raidDisks = a.raidDisks;
        for (const Member &m : a.members) {
            if (m.state == "in_sync" && m.slot >= 0) ++md.activeDisks;
            if (m.slot < 0 && m.state != "faulty") ++md.spareDisks;
            md.members.push_back({Name(m.dev),
                                  m.slot < 0 && m.state == "in_sync" ? "spare" : m.state,
                                  m.slot < 0 ? "none" : std::to_string(m.slot)});
        }
        if (a.kernelLevel == 10) md.arrayStatus = md.activeDisks == a.raidDisks ? 0 : 1;
        testsupport::WriteMdArrayFiles(md);
        std::ofstream(remapFile(n)) << (remap.count(n) != 0 ? remap[n] : "0\n");
    }
}

std::string LevelText(int kernelLevel) {
    return kernelLevel == -1 ? "linear" : "raid" + std::to_string(kernelLevel);
}

void PrintSuperblock(const std::string &dev, const Superblock &s) {
    printf("%s:\n          Magic : a92b4efc\n", dev.c_str());
    if (s.major == 0) {
        printf("        Version : 0.90.00\n           UUID : %s (local to host host)\n",
               s.uuid.c_str());
        printf("     Raid Level : %s\n   Raid Devices : %d\n", LevelText(s.kernelLevel).c_str(),
               s.raidDisks);
        printf("Preferred Minor : %d\n         Events : %d\n", s.md, s.events);
        printf("      Number   Major   Minor   RaidDevice State\n");
        int number = s.role >= 0 ? s.role : s.raidDisks;
        printf("this     %d       8       %d        %d      %s   %s\n", number, number * 16 + 3,
               number, s.role >= 0 ? "active sync" : "spare", dev.c_str());
        return;
    }
    printf("        Version : %d.%d\n    Feature Map : 0x0\n     Array UUID : %s\n", s.major,
           s.minor, s.uuid.c_str());
    printf("           Name : host:%d  (local to host host)\n", s.md);
    printf("     Raid Level : %s\n   Raid Devices : %d\n", LevelText(s.kernelLevel).c_str(),
           s.raidDisks);
    printf("    Data Offset : %lld sectors\n", s.dataOffset);
    printf("         Events : %d\n", s.events);
    if (s.role >= 0)
        printf("    Device Role : Active device %d\n", s.role);
    else
        printf("    Device Role : spare\n");
}

// The superblocks of the array's members as the array now stands.
void Stamp(State *st, int n) {
    const Array &a = st->arrays[n];
    for (const Member &m : a.members) {
        Superblock &s = st->sbs[m.dev];
        s.md = n;
        s.kernelLevel = a.kernelLevel;
        s.raidDisks = a.raidDisks;
        s.major = a.major;
        s.minor = a.minor;
        s.uuid = a.uuid;
        s.dataOffset = a.dataOffset;
        s.role = m.slot;
        ++s.events;
    }
}

int ArrayNumber(const std::string &path) {
    int n = -1;
    return sscanf(path.c_str(), "/dev/md%d", &n) == 1 ? n : -1;
}

int KernelLevel(const std::string &word) {
    return word == "linear" ? -1 : atoi(word.c_str());
}

// The words of a call with its "--" left out, and the index of the first word
// that came after it (the size when there was none).
struct Words {
    std::vector<std::string> args;
    size_t operands;
};

Words Split(const std::vector<std::string> &raw) {
    Words w{{}, raw.size()};
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == "--" && w.operands == raw.size()) {
            w.operands = i;
            continue;
        }
        w.args.push_back(raw[i]);
    }
    if (w.operands > w.args.size()) w.operands = w.args.size();
    return w;
}

int Create(State *st, const Words &w) {
    const std::vector<std::string> &args = w.args;
    int n = ArrayNumber(args[1]);
    Array a;
    std::string offset = Slurp(testsupport::kMdadmDataOffset);
    if (!offset.empty()) a.dataOffset = atoll(offset.c_str());
    int spares = 0;
    std::vector<std::string> devices;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string &o = args[i];
        if (i >= w.operands) {
            devices.push_back(o);
        } else if (o == "-e" && i + 1 < args.size()) {
            sscanf(args[++i].c_str(), "%d.%d", &a.major, &a.minor);
        } else if (o == "-z" && i + 1 < args.size()) {
            a.sizeKiB = atoi(args[++i].c_str());
        } else if (o.rfind("-l", 0) == 0) {
            a.kernelLevel = KernelLevel(o.substr(2));
        } else if (o.rfind("-n", 0) == 0) {
            a.raidDisks = atoi(o.c_str() + 2);
        } else if (o.rfind("--data-offset=", 0) == 0) {
            a.dataOffset = atoll(o.c_str() + strlen("--data-offset=")) * 2;
        } else if (o.rfind("-x", 0) == 0) {
            spares = atoi(o.c_str() + 2);
        } else if (o[0] != '-') {
            devices.push_back(o);
        }
    }
    if (n < 0 || a.raidDisks < 1 || devices.size() != static_cast<size_t>(a.raidDisks + spares))
        return 2;
    ++st->created;
    char uuid[64];
    snprintf(uuid, sizeof(uuid), "%08x:%08x:%08x:%08x", 0x5eed0000 + st->created, n,
             st->created * 7919, 0xabcdef01);
    a.uuid = uuid;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i] == "missing") continue;
        a.members.push_back({devices[i], i < static_cast<size_t>(a.raidDisks) ? int(i) : -1});
    }
    st->arrays[n] = a;
    Stamp(st, n);
    return 0;
}

int Assemble(State *st, const Words &w, int n) {
    const std::vector<std::string> &args = w.args;
    std::string uuid;
    std::vector<std::string> devices;
    for (size_t i = 2; i < args.size(); ++i) {
        if (i >= w.operands)
            devices.push_back(args[i]);
        else if (args[i] == "-u" && i + 1 < args.size())
            uuid = args[++i];
        else if (args[i][0] != '-')
            devices.push_back(args[i]);
    }
    if (st->arrays.count(n) != 0) return 1;
    Array a;
    for (const std::string &dev : devices) {
        auto sb = st->sbs.find(dev);
        if (sb == st->sbs.end() || (!uuid.empty() && sb->second.uuid != uuid)) continue;
        const Superblock &s = sb->second;
        if (a.members.empty()) {
            a.kernelLevel = s.kernelLevel;
            a.dataOffset = s.dataOffset;
            a.raidDisks = s.raidDisks;
            a.major = s.major;
            a.minor = s.minor;
            a.uuid = s.uuid;
        } else if (s.uuid != a.uuid) {
            continue;
        }
        a.members.push_back({dev, s.role});
    }
    if (a.members.empty()) return 1;
    st->arrays[n] = a;
    Stamp(st, n);
    return 0;
}

Member *FindMember(Array *a, const std::string &dev) {
    for (Member &m : a->members)
        if (m.dev == dev) return &m;
    return nullptr;
}

int FreeSlot(const Array &a) {
    std::set<int> used;
    for (const Member &m : a.members)
        if (m.slot >= 0 && m.state != "faulty") used.insert(m.slot);
    for (int s = 0; s < a.raidDisks; ++s)
        if (used.count(s) == 0) return s;
    return -1;
}

// Changes of a running array: 0, or the tool's failure status.
int Change(State *st, int n, const std::string &op, const std::vector<std::string> &rest) {
    Array &a = st->arrays[n];
    if (op == "-a" && !rest.empty()) {
        if (FindMember(&a, rest[0]) != nullptr) return 1;
        if (a.kernelLevel == -1) {
            a.members.push_back({rest[0], a.raidDisks++});
        } else {
            a.members.push_back({rest[0], FreeSlot(a)});
        }
    } else if (op == "-n" && !rest.empty()) {
        a.raidDisks = atoi(rest[0].c_str());
        for (Member &m : a.members)
            if (m.slot < 0 && m.state == "in_sync") m.slot = FreeSlot(a);
    } else if (op == "-f" && !rest.empty()) {
        Member *m = FindMember(&a, rest[0]);
        if (m == nullptr) return 1;
        m->state = "faulty";
        for (Member &spare : a.members)
            if (spare.slot < 0 && spare.state == "in_sync") {
                spare.slot = FreeSlot(a);
                break;
            }
    } else if (op == "-r" && !rest.empty()) {
        Member *m = FindMember(&a, rest[0]);
        if (m == nullptr || (m->state != "faulty" && m->slot >= 0)) return 1;
        a.members.erase(a.members.begin() + (m - a.members.data()));
    } else {
        return 2;
    }
    Stamp(st, n);
    return 0;
}

bool IsMemberOfRunning(const State &st, const std::string &dev) {
    for (const auto &entry : st.arrays)
        for (const Member &m : entry.second.members)
            if (m.dev == dev) return true;
    return false;
}

int Run(State *st, const Words &w) {
    const std::vector<std::string> &args = w.args;
    if (args.size() < 2) return 0;
    const std::string &first = args[0];
    if (first == "-E") {
        auto sb = st->sbs.find(args[1]);
        if (sb != st->sbs.end()) {
            PrintSuperblock(args[1], sb->second);
        } else {
            std::string text =
                Slurp(std::string(testsupport::kMdadmExamineDir) + "/" + Name(args[1]));
            fputs(text.c_str(), stdout);
        }
        return 0;
    }
    if (first == "--zero-superblock") {
        if (IsMemberOfRunning(*st, args[1])) return 1;
        st->sbs.erase(args[1]);
        (void)unlink((std::string(testsupport::kMdadmExamineDir) + "/" + Name(args[1])).c_str());
        return 0;
    }
    if (first == "-C") return Create(st, w);
    if (first == "-S") {
        st->arrays.erase(ArrayNumber(args[1]));
        return 0;
    }
    bool grow = first == "--grow";
    size_t at = grow ? 1 : 0;
    if (args.size() < at + 2) return 0;
    int n = ArrayNumber(args[at]);
    std::string op = args[at + 1];
    if (op == "-A") return Assemble(st, w, n);
    if (st->arrays.count(n) == 0) return 0;
    return Change(st, n, op, std::vector<std::string>(args.begin() + at + 2, args.end()));
}

// Levels written into the arrays' sysfs attribute since the last call
// taken into the state: whether one changed.
bool TakeLevelSwitches(State *st) {
    if (!SysBlockIsOurs()) return false;
    bool changed = false;
    for (auto &[n, a] : st->arrays) {
        std::string word = Slurp("/sys/block/md" + std::to_string(n) + "/md/level");
        while (!word.empty() && (word.back() == '\n' || word.back() == ' ')) word.pop_back();
        if (word.rfind("raid", 0) != 0) continue;
        int level = atoi(word.c_str() + 4);
        if (level == a.kernelLevel) continue;
        a.kernelLevel = level;
        Stamp(st, n);
        changed = true;
    }
    return changed;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string joined;
    if (FILE *log = fopen("/tmp/standin.calls", "a")) {
        fputs("/sbin/mdadm", log);
        for (const std::string &a : args) fprintf(log, "\t%s", a.c_str());
        fputc('\n', log);
        fclose(log);
    }
    for (const std::string &a : args) joined += (joined.empty() ? "" : " ") + a;
    std::istringstream fails(Slurp(testsupport::kMdadmFailures));
    for (std::string line; std::getline(fails, line);) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        if (joined.rfind(line.substr(tab + 1), 0) == 0) return atoi(line.c_str());
    }
    State before = Load();
    State st = before;
    bool switched = TakeLevelSwitches(&st);
    if (switched) {
        Save(st);
        Publish(before, st);
        before = st;
    }
    int rc = Run(&st, Split(args));
    if (rc != 0) return rc;
    Save(st);
    if (args.empty() || args[0] != "-E") Publish(before, st);
    return 0;
}
