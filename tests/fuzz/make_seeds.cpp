// Writes a small seed corpus for each fuzz target into DIR/<target>/, made by
// the library's own writers where it has one (else from the forms the
// appliance and its tools write, as the tests' fixtures have them). Run inside
// the sandbox: it writes under /tmp, /etc and /usr/drav.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/qlibc.h"
#include "drav_enclosure.h"
#include "drav_power.h"
#include "drav_scheduler.h"
#include "drav_service.h"
#include "drav_share.h"
#include "drav_space.h"
#include "drav_vspace.h"
#include "fuzz_input.h"

namespace {

// Produces example inputs by running a writer on a fixed path and reading the file back, or from
// literal text where the form is spelled out by hand. The seeders share this directory, which main
// sets before the first of them runs, and hand their bytes to Seed. Since the paths are fixed, a
// seeder often removes or overwrites its file first, so that an earlier run does not leak into the
// new seed. One that cannot build its sample skips it, and the rest still run.
std::string g_dir;

// Makes only the last directory level, so g_dir must exist already. A directory that is there is
// fine, and a seed of the same name is overwritten. Binary mode and the string's own length keep
// zero bytes intact.
void Seed(const std::string &target, const std::string &name, const std::string &bytes) {
    std::string dir = g_dir + "/" + target;
    (void)mkdir(dir.c_str(), 0755);
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, so a caller that does not check its writer
// can store an empty seed.
std::string Slurp(const char *szPath) {
    std::ifstream in(szPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Plain keys go in first, then one hash is written as two sections: "global" in the default line
// format and "homes" with blanks around the equals sign. The key "key" therefore exists both
// outside and inside the sections, with different values.
void ConfSeeds() {
    const char *path = "/tmp/seed.conf";
    (void)unlink(path);
    (void)QLIBCFileSetKeyValue(path, "key", "value", nullptr);
    (void)QLIBCFileSetKeyValue(path, "other", "\"quoted value\"", nullptr);
    QLIBSZHASH *hash = QLIBCSzHashAlloc(0);
    (void)QLIBCSzHashSetValue(&hash, "key", "in section");
    (void)QLIBCSzHashSetValue(&hash, "path", "/volume1/homes");
    (void)QLIBCFileAddSection(path, "global", hash, nullptr);
    (void)QLIBCFileAddSection(path, "homes", hash, " %s = %s\n");
    QLIBCSzHashFree(hash);
    Seed("conf_fuzz", "written", Slurp(path));
}

// The length 13 is that of "user:password" without its closing zero. Both buffers start zeroed, as
// they are passed on as C strings.
void CipherSeeds() {
    char encoded[256] = {};
    (void)DRAVEncodingBase64Encode("user:password", 13, encoded, sizeof(encoded), 0, 0);
    Seed("cipher_fuzz", "base64", encoded);
    char crypted[256] = {};
    if (QLIBCryptSzEncrypt("a stored password", crypted, sizeof(crypted)) != nullptr)
        Seed("cipher_fuzz", "crypted", crypted);
}

// Copies the list as it lies in memory, cbSize bytes from its start. The pushes take the pointer's
// address and may move the list, so its address and size are read only after the last one, and the
// copy is made before the list is freed. The empty string is there as an item of zero length.
std::string PackedList() {
    QLIBSZLIST *list = QLIBCSzListAlloc(0);
    for (const char *s : {"admin", "guest", "users", ""}) (void)QLIBCSzListPush(&list, s);
    std::string bytes(reinterpret_cast<const char *>(list), static_cast<size_t>(list->cbSize));
    QLIBCSzListFree(list);
    return bytes;
}

// Stores 40 numbered records, "user0" with "uid=1000" up to "user39" with "uid=1039", then the
// sync time, the deprecated mark and a packed list. The database is closed before the file is
// read, so that nothing it still holds back is missing from the seed.
void BdbSeeds() {
    const char *path = "/tmp/seed.db";
    (void)unlink(path);
    QLIBBDB *db = QLIBCBdbOpen(path, O_RDWR | O_CREAT, 0);
    if (db == nullptr) return;
    for (int i = 0; i < 40; ++i) {
        // The key's size counts its closing zero and the value's does not: "user0" is stored as 6
        // bytes, "uid=1000" as 8.
        std::string k = "user" + std::to_string(i), v = "uid=" + std::to_string(1000 + i);
        (void)QLIBCBdbSet(db, k.c_str(), static_cast<int>(k.size() + 1), v.data(),
                          static_cast<int>(v.size()));
    }
    (void)QLIBCBdbConfSyncTimeSet(db, 100);
    (void)QLIBCBdbDeprecatedSet(db, 0);
    QLIBSZLIST *list = QLIBCSzListAlloc(0);
    (void)QLIBCSzListPush(&list, "member");
    (void)QLIBCListDBSet(db, "groups", list);
    QLIBCSzListFree(list);
    (void)QLIBCBdbClose(db);
    Seed("bdb_fuzz", "cache", Slurp(path));
}

// The two spaces cover both nestings: a volume group over a RAID with its volumes in a list, and a
// RAID that carries /volume2 directly, with neither an lvm nor a volumes element.
void SpaceMapSeeds() {
    Seed("space_map_fuzz", "map",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n"
         "\t<space path=\"/dev/vg1\" reference=\"@storage_pool\" >\n\t\t<device>\n"
         "\t\t\t<lvm path=\"/dev/vg1\" uuid=\"vg-uuid\" designed_pv_counts=\"1\" "
         "status=\"normal\" total_size=\"1000\" free_size=\"10\" pe_size=\"4194304\" "
         "expansible=\"0\" max_size=\"0\">\n\t\t\t\t<raids>\n"
         "\t\t\t\t\t<raid path=\"/dev/md2\" uuid=\"md2-uuid\" level=\"raid5\" "
         "version=\"1.2\">\n\t\t\t\t\t</raid>\n\t\t\t\t</raids>\n\t\t\t</lvm>\n"
         "\t\t</device>\n\t\t<reference>\n\t\t\t<volumes>\n"
         "\t\t\t\t<volume path=\"/volume1\" dev_path=\"/dev/vg1/volume_1\">\n"
         "\t\t\t\t</volume>\n\t\t\t</volumes>\n\t\t</reference>\n\t</space>\n"
         "\t<space path=\"/dev/md3\" reference=\"/volume2\" >\n\t\t<device>\n"
         "\t\t\t<raid path=\"/dev/md3\" uuid=\"md3\" level=\"raid1\" version=\"1.2\">\n"
         "\t\t\t</raid>\n\t\t</device>\n\t\t<reference>\n"
         "\t\t\t<volume path=\"/volume2\" dev_path=\"/dev/md3\">\n\t\t\t</volume>\n"
         "\t\t</reference>\n\t</space>\n</spaces>\n");
}

// Builds one enclosure with a single disk and turns it into the stored form in two steps. The list
// node lives on the stack and only points to info, so info is freed by itself and not through the
// list.
void EnclosureSeeds() {
    ENCLOSURE_INFO *info = nullptr;
    if (DRAVEnclosureInfoInit(&info, 1) != 0) return;
    info->ullSasAddr = 0x500605b000000100ULL;
    strcpy(info->szModel, "Dravonix-HN27846kv+");
    strcpy(info->handler.szSesNode, "sg3");
    info->handler.valid = 1;
    info->pDisks[0] = 4;
    ENCLOSURE_LIST node = {info, nullptr, 0};
    std::vector<char> mem(8192);
    std::string stored(8192, '\0');
    if (EnclosureListSerialize(&node, mem.data(), static_cast<int>(mem.size())) > 0) {
        // The first step leaves a list at the start of mem, and this one writes its form with
        // offsets into stored. Only the cb bytes it reports go into the seed, not the whole 8192.
        int cb = EnclosureListSerializedToOffsets(reinterpret_cast<ENCLOSURE_LIST *>(mem.data()),
                                                  stored.data(), static_cast<int>(stored.size()));
        if (cb > 0) Seed("enclosure_snapshot_fuzz", "one", stored.substr(0, cb));
    }
    (void)DRAVEnclosureInfoFree(info);
}

// Makes one seed from fixed bytes and one through the stream writer. The first is stored before
// anything can fail, so it exists even when the temporary file cannot be opened.
void EasSeeds() {
    const char *path = "/tmp/seed@DravEAStream";
    const unsigned char plain[92] = {
        0x00, 0x05, 0x16, 0x07, 0x00, 0x02, 0x00, 0x00, 'M', 'a', 'c', ' ', 'O', 'S', ' ', 'X',
        ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  0,   2,   0,   0,   0,   9,   0,   0,
        0,    50,   0,    0,    0,    32,   0,    0,    0,   2,   0,   0,   0,   82,  0,   0,
        0,    10,   'T',  'E',  'X',  'T',  't',  't',  'x', 't', 0,   0,   0,   0,   0,   0,
        0,    0,    0,    0,    0,    0,    0,    0,    0,   0,   0,   0,   0,   0,   0,   0,
        0,    0,    'f',  'o',  'r',  'k',  'b',  'y',  't', 'e', 's', '!'};
    // The length is given because the array holds zero bytes, at which a string built from the
    // pointer alone would end.
    Seed("eas_fuzz", "finder_info_only", std::string(reinterpret_cast<const char *>(plain), 92));
    // Truncating makes the stream start from an empty file, so a second run does not add to the
    // attributes of the first.
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    DRAV_EA_STREAM *stream = DRAVEASOpen(fd, DRAV_EAS_LOCK_WRITE);
    if (stream != nullptr) {
        (void)DRAVEASWrite(stream, "author", "Ann", 3, 0, 0);
        (void)DRAVEASWrite(stream, "title", "Notes", 5, 0, 0);
        (void)DRAVEASWrite(stream, "empty", "", 0, 0, 0);
        (void)DRAVEASClose(stream);
    }
    (void)close(fd);
    Seed("eas_fuzz", "three", Slurp(path));
}

// Mixes plain shares with forms a parser may trip over: a key before the first section, a line
// without a pair, blanks around keys and values, a quoted list item with a blank in it, and the
// names Docs and DOCS, which differ only in case.
void ShareCacheSeeds() {
    Seed("share_cache_fuzz", "shares",
         "; written by hand\n"
         "workgroup = stray\n"
         "[Global]\n"
         "\tworkgroup = CORP\n"
         "\n"
         "   security = user   \n"
         "[public]\n"
         "\tpath=/volume1/public\n"
         "\tcomment=\"Public files\"\n"
         "\tguest ok=yes\n"
         "\twriteable=yes\n"
         "[broken]\n"
         "\tpath=/volume1/broken\n"
         "\tthis line has no pair\n"
         "[Docs]\n"
         "\tpath=/volume1/Docs\n"
         "\tread list=nobody,@users,\"with blank\",bob\n"
         "\tenable recycle bin=yes\n"
         "[DOCS]\n"
         "\tpath=/volume1/second\n"
         "[printers]\n"
         "\tprintable = yes\n"
         "[after]\n"
         "\tpath=/volume1/after\n"
         "\tbrowseable=no\n"
         "\tencryption=show\n"
         "\tlenEncKey=16\n");
}

// Writes each task as a section named by its id. The ids 1 and 3 leave a gap, so a reader cannot
// take the position in the file for the id.
void TaskFileSeeds() {
    const char *path = "/usr/drav/etc/scheduled_tasks";
    fuzz::MakeDirs("/usr/drav/etc");
    (void)unlink(path);
    (void)fuzz::WriteText(path, "");
    // The week is seven flags, one character each: "1111111" sets them all, "0100010" the second
    // and the sixth.
    const struct {
        long id;
        int type;
        unsigned long hour, min;
        const char *week;
    } tasks[] = {{1, DRAV_SCHED_TYPE_DAILY, 13, 15, "1111111"},
                 {3, DRAV_SCHED_TYPE_DAILY, 11, 0, "0100010"}};
    for (const auto &t : tasks) {
        DRAV_SCHED_TASK *task = DRAVSchedTaskAlloc();
        if (task == nullptr) return;
        task->backend = -2;
        task->id = t.id;
        task->state = DRAV_SCHED_STATE_ENABLED;
        task->type = t.type;
        task->runHour = t.hour;
        task->runMin = t.min;
        strcpy(task->szWeek, t.week);
        strcpy(task->szCmd, "true");
        // Each task gets a fresh hash, so no key of the first task can carry over into the section
        // of the second.
        QLIBSZHASH *hash = QLIBCSzHashAlloc(0);
        if (DRAVSchedTaskToHash(&hash, task) == 0)
            (void)QLIBCFileAddSection(path, std::to_string(t.id).c_str(), hash, nullptr);
        QLIBCSzHashFree(hash);
        (void)DRAVSchedTaskFree(task);
    }
    Seed("task_file_fuzz", "two_tasks", Slurp(path));
}

// The two writer calls fill the same file, so it is read only after both. The counts 2 and 1 must
// match the array lengths. The mask 127 has all seven low bits set, and 0x3E has bits 1 to 5. The
// text by hand adds blanks after a heading, an empty line and a note between the entries.
void PowerConfSeeds() {
    (void)unlink("/etc/power_sched.conf");
    const DRAV_POWER_SCHED on[] = {{1, 127, 7, 30}, {0, 0, 0, 50}};
    const DRAV_POWER_SCHED off[] = {{1, 0x3E, 23, 0}};
    (void)DRAVAutoPowerConfSet(DRAV_POWER_KIND_ON, 2, on);
    (void)DRAVAutoPowerConfSet(DRAV_POWER_KIND_OFF, 1, off);
    Seed("power_conf_fuzz", "written", Slurp("/etc/power_sched.conf"));
    Seed("power_conf_fuzz", "by_hand",
         "[Power On schedule]  \n25102110\n\n# note\n50\n[Power Off schedule]\n1\n2\n3\n");
}

// The file starts with lines of other jobs, so the written seed shows the new job next to them.
void CrontabSeeds() {
    const char *head =
        "# the system's own jobs\nSHELL=/bin/sh\n0\t3\t*\t*\t*\troot\t/usr/bin/foreign\n"
        "30\t1\t*\t*\t*\troot\t/tmp/dravschedtask --run id=99\n";
    (void)fuzz::WriteText("/etc/crontab", head);
    (void)unlink("/var/run/crond.pid");
    // Hours 8 to 20 in steps of 4 are 8, 12, 16 and 20, and 0x22 sets bits 1 and 5 of the
    // weekdays. The crontab target sets the same job, so this seed already holds the command it
    // replaces.
    DRAVSCHEDULE job{};
    job.weekdays = 0x22;
    job.firstHour = 8;
    job.hourInterval = 4;
    job.lastHour = 20;
    strcpy(job.szCommand, "/bin/c");
    (void)DRAVScheduleSetNoHup(&job, 1);
    Seed("crontab_fuzz", "written", Slurp("/etc/crontab"));
    // Two lines name the same command. The first lists the weekdays 0 and 7, both of which are
    // Sunday in cron, and the second has an hour range that runs past 23.
    Seed("crontab_fuzz", "by_hand",
         std::string(head) + "0\t3\t*\t*\t0,7\troot\t/bin/c\n0\t3-30/2\t*\t*\t*\troot\t/bin/c\n");
}

// The text by hand covers the syntax: a line continued with a backslash, a quoted path with a
// blank, the blank written as octal 040, defaults after a dash that apply to the clients behind
// them, an empty option after a comma, and a path with no client at all.
void NfsSeeds() {
    Seed("nfs_exports_fuzz", "by_hand",
         "/volume1/public  10.0.0.1(rw,no_root_squash,sync)   10.0.0.2(ro) \\\n"
         "    *.lan(rw,async,all_squash,anonuid=1000,anongid=1000)\n"
         "\"/volume1/with space\" host(rw,sec=krb5i:sys,insecure,nohide,crossmnt,"
         "subtree_check,secure_locks,no_acl,fsid=7,mountpoint=/volume1,refer=/a@srv,"
         "squash_uids=0-10,20,squash_gids=5,anonuid=1024,wdelay)\n"
         "/volume1/oct\\040al -ro,root_squash a b(rw,) # the defaults first\n"
         "/volume1/alone\n");
    Seed("nfs_exports_fuzz", "written",
         "\n/volume1/public\t192.168.1.0/24(rw,sync,no_wdelay,no_root_squash,insecure_locks,"
         "sec=sys,anonuid=1025,anongid=100)\t@netgroup(rw,async,no_wdelay,no_root_squash,"
         "insecure_locks,anonuid=1025,anongid=100)");
}

// The values probe trimming and splitting: blanks around the colon and around "YES", a key with no
// colon, one with nothing before it and one with nothing after it, and "yesno", which only begins
// like a yes. In the second seed the section "bad" has no ports, unlike "good".
void ServiceConfSeeds() {
    Seed("service_conf_fuzz", "keys",
         "[global]\nversion=\"3\"\n"
         "[one]\ntitle=\"One\"\ntitle_key=\" firewall : opt_one \"\n"
         "desc=\"First\"\ndesc_key=\":firewall:desc_one\"\nport_forward=\" YES \"\n"
         "src.ports=\"1024:2048/udp\"\ndst.ports=\"69/udp\"\n"
         "[two]\ntitle=\"Two\"\ntitle_key=\"nocolon\"\ndesc=\"Second\"\n"
         "desc_key=\"s:\"\nport_forward=\"yesno\"\ndst.ports=\"80,443/tcp\"\n");
    Seed("service_conf_fuzz", "mixed",
         "[good]\ntitle=\"T good\"\ndesc=\"D good\"\ndst.ports=\"21/tcp\"\n"
         "[bad]\ntitle=\"t\"\ndesc=\"d\"\n"
         "[global]\nsupport_key=\"supportftp\"\nrun_key=\"runftpd\"\n");
}

void FirewallSeeds() {
    // The rules differ only in name and ports, so whatever a reader does differently between them
    // comes from those two.
    auto rule = [](const std::string &name, const std::string &ports) {
        return "[" + name + "]\nenabled=\"1\"\nports=\"" + ports +
               "\"\nsource=\"192.168.1.0/24\"\nprotocol=\"2\"\nallow=\"1\"\n";
    };
    // The rule numbers skip from 1 to 3 to 7 and one name ends in a letter, so numbering without
    // gaps cannot be assumed. Ports come as numbers or as service names after "SYS:", among them
    // an unknown name and an empty list.
    Seed("firewall_rules_fuzz", "eth1",
         "[ADAPTER_eth1]\npolicy=\"2\"\n" + rule("RULE_1", "SYS:ssh,nosuch,ftp") +
             rule("RULE_3", "22,80") + rule("RULE_x", "25") + "[FOO]\nbar=\"1\"\n" +
             rule("RULE_7", "SYS:"));
}

// The file already has a "global" section and another one before the settings are written, so the
// seed shows the writer's result on existing content and not on an empty file.
void SambaSettingsSeeds() {
    const char *path = "/usr/drav/etc/smbinfo.conf";
    fuzz::MakeDirs("/usr/drav/etc");
    (void)fuzz::WriteText(path, "[global]\n    workgroup=HOME\n[other]\n    log level=5\n");
    DRAV_WIN_ADVCONF conf;
    // Fields not set below must be zero, since a local structure otherwise holds whatever was on
    // the stack.
    memset(&conf, 0, sizeof(conf));
    conf.blFollowSymlinks = conf.blWideLinks = conf.blEnableVetoFiles = 1;
    conf.iLogLevel = 3;
    strcpy(conf.szVetoFiles, "/.DS_Store/");
    conf.blServerSigning = conf.blDirsort = conf.blAdvancedDomainOption = 1;
    conf.iWinbindExpandGroups = 99;
    (void)DRAVWinAdvConfSet(conf, 3);
    Seed("samba_settings_fuzz", "written", Slurp(path));
}

// The old file is removed first, so the seed has just the two keys set here.
void DomainInfoSeeds() {
    fuzz::MakeDirs("/usr/drav/etc/private");
    (void)unlink("/usr/drav/etc/private/domain_info");
    (void)DRAVWinDomainInfoSet("ads:dc_name", "%s", "dc1.corp.local");
    (void)DRAVWinDomainInfoSet("ads:mtime", "%d", 1699999970);
    Seed("domain_info_fuzz", "written", Slurp("/usr/drav/etc/private/domain_info"));
    // The domain target writes one input to all three of its files, so this text joins two forms:
    // lines that map a full name to a short one, and sections that map the short name back.
    // GOOD.LOCAL and GOOD answer the names that target looks up, in another case.
    Seed("domain_info_fuzz", "trusted",
         "OWN.LOCAL=OWN\nGOOD.LOCAL=GOOD\n[OWN]\nFQDN=OWN.LOCAL\n[GOOD]\nFQDN=GOOD.LOCAL\n");
}

// Puts the highest byte first whatever the machine's own order: 1 becomes 0, 0, 0, 1. The list of
// four characters keeps the zero bytes in the string.
std::string BigEndian(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// Pads with zeros to exactly width bytes and cuts longer text to width - 1, so at least one zero
// always ends the field. "vgu" in a field of 256 is 3 characters and 253 zeros.
std::string Field(const std::string &text, size_t width) {
    std::string out = text.substr(0, width - 1);
    out.resize(width, '\0');
    return out;
}

// An ordinary file at /dev/sdb plays the disk. It has 65536 bytes, enough for the 2048 that are
// cut out at offset 20480, and its 0xAA filling makes bytes the writer left alone easy to tell
// from written zeros.
void SpaceBlockSeeds() {
    fuzz::MakeDirs("/etc.defaults");
    (void)fuzz::WriteText("/etc.defaults/dravinfo.conf",
                          "internalportcfg=\"0xF\"\nusbportcfg=\"0x300\"\nesataportcfg=\"0\"\n");
    constexpr size_t kAt = 20480;
    (void)fuzz::WriteText("/dev/sdb", std::string(64 * 1024, '\xAA'), 0600);
    DRAV_BLOCK *b = DRAVSpaceBlockAlloc();
    if (b == nullptr) return;
    strcpy(b->szMagic, DRAV_BLOCK_MAGIC);
    b->version = 5;
    b->type = 1;
    strcpy(b->szPath, "/volume1");
    strcpy(b->szReuseSpaceId, "reuse_2");
    strcpy(b->szDesc, "first & \"only\"");
    b->cacheMode = 7;
    strcpy(b->szCacheUuid, "c-uuid");
    b->hasLvm = 1;
    strcpy(b->szVgPath, "/dev/vg1");
    strcpy(b->szVgUuid, "vg-uuid");
    b->designedPvCount = 3;
    for (const char *u : {"m2", "m3"}) (void)QLIBCSzListPush(&b->pRaidUuids, u);
    QLIBSZLIST *disks = QLIBCSzListAlloc(0);
    (void)QLIBCSzListPush(&disks, "/dev/sdb");
    if (DRAVSpaceDiskBlockSet(disks, b) == 0) {
        std::string disk = Slurp("/dev/sdb");
        // Without this check, substr would throw on a file shorter than the offset.
        if (disk.size() > kAt) Seed("space_block_fuzz", "written", disk.substr(kAt, 2048));
    }
    QLIBCSzListFree(disks);
    DRAVSpaceBlockFree(b);
    // Version 1, with little-endian integers.
    std::string le1("\x01\0\0\0\x04\0\0\0", 8);
    // The fields follow one another without gaps: 64 + 8 + 256 + 4 + 128 + 256 + 4 is 720 bytes.
    // Strings with zero bytes inside are built with an explicit length, or they would end at the
    // first zero.
    Seed("space_block_fuzz", "version_1",
         Field("DRAVONIX_SUPER_BLOCK", 64) + le1 + Field("/dev/md3", 256) +
             std::string("\x01\0\0\0", 4) + Field("/dev/vg2", 128) + Field("vgu", 256) +
             std::string("\x02\0\0\0", 4));
}

// The empty image is both a seed of its own and the starting state for the written one, so it must
// be in place before the store is opened.
void PoolStoreSeeds() {
    const char *store = "/dev/vg1/drav_vg_reserved_area";
    fuzz::MakeDirs("/dev/vg1");
    // As a pool-creating program leaves it: magic, version 1, no entries.
    std::string image = Field("DRAVONIX_POOL_META_SUPER_BLOCK", 64) + BigEndian(1) + BigEndian(0);
    // The header is 64 + 4 + 4 = 72 bytes, and room for four blocks of 2048 zeros follows, 8264
    // bytes in all.
    image.resize(72 + 4 * 2048, '\0');
    (void)fuzz::WriteText(store, image, 0600);
    Seed("pool_store_fuzz", "empty", image);
    POOL_META meta = {};
    POOL_META_OPS ops = {};
    // The operations are called only after a successful open, which gets ops to fill. Adding two
    // entries and deleting the second leaves a store that has seen a removal, and it is closed
    // before the file is read.
    if (DRAVSpacePoolMetaOpen("/dev/vg1", 2, &meta, &ops) == 0) {
        (void)ops.fnMetaAdd(&meta, "iscsi_0", "lun");
        (void)ops.fnMetaAdd(&meta, "iscsi_1", "other");
        (void)ops.fnMetaDelete(&meta, "iscsi_1");
        DRAVSpacePoolMetaClose(&meta);
        Seed("pool_store_fuzz", "written", Slurp(store));
    }
}

// The status file is removed first, so the written seed has one entry. The text by hand puts k3
// before k2 and gives one layer an empty value.
void VspaceLayerSeeds() {
    fuzz::MakeDirs("/etc/space");
    (void)unlink("/tmp/vspace_layer.status");
    QLIBSZHASH *hash = QLIBCSzHashAlloc(0);
    (void)QLIBCSzHashSetValue(&hash, "SPACE", "/dev/md2");
    (void)QLIBCSzHashSetValue(&hash, "HA", "/dev/drbd2");
    (void)QLIBCSzHashSetValue(&hash, "FCACHE", "/dev/mapper/cache2");
    (void)QLIBCSzHashSetValue(&hash, "REFERENCE", "/volume1");
    (void)DRAVVirtualSpaceLayerSet("uuid-1", hash);
    QLIBCSzHashFree(hash);
    Seed("vspace_layer_fuzz", "written", Slurp("/tmp/vspace_layer.status"));
    Seed("vspace_layer_fuzz", "by_hand",
         "k3=\"SPACE:/dev/md3,SNAPSHOT_ORG:/dev/mapper/o3,REFERENCE:/volume2\"\n"
         "k2=\"SPACE:/dev/md2,HA:/dev/drbd2,SNAPSHOT_ORG:,FCACHE:/dev/mapper/c2\"\n");
}

// The second row has an empty id and description, and the first has an ampersand and quotes, which
// a writer may need to escape.
void SpaceMetaSeeds() {
    fuzz::MakeDirs("/tmp/space");
    SPACE_META *list = nullptr;
    const struct {
        const char *path, *id, *desc;
    } rows[] = {{"/dev/md2", "reuse_2", "first & \"only\""}, {"/dev/vg1/volume_1", "", ""}};
    for (const auto &r : rows) {
        SPACE_META *m = DRAVSpaceMetaAlloc();
        // Leaving the loop instead of the function lets the entries pushed so far still be dumped
        // and freed with the list.
        if (m == nullptr) break;
        strcpy(m->szPath, r.path);
        strcpy(m->szReuseSpaceId, r.id);
        strcpy(m->szDesc, r.desc);
        (void)DRAVSpaceMetaPush(&list, m);
    }
    if (DRAVSpaceMetaDump2File(list) >= 0)
        Seed("space_meta_fuzz", "written", Slurp("/tmp/space/space_meta.status"));
    DRAVSpaceMetaListFree(list);
}

// The two RAID texts differ in more than the version: the newer one has "Array UUID" and a device
// role line, the older one a plain "UUID" and a table whose "this" row gives the device's place.
void ToolOutputSeeds() {
    Seed("raid_examine_fuzz", "new_format",
         "/dev/sda3:\n          Magic : a92b4efc\n        Version : 1.2\n"
         "    Feature Map : 0x0\n     Array UUID : 3b2c6f9e:1a2b3c4d:5e6f7a8b:9c0d1e2f\n"
         "           Name : host:2  (local to host host)\n     Raid Level : raid4\n"
         "   Raid Devices : 4\n         Events : 118\n    Device Role : Active device 3\n");
    Seed("raid_examine_fuzz", "old_format",
         "/dev/sdb5:\n          Magic : a92b4efc\n        Version : 0.90.00\n"
         "           UUID : 0dfbe1d0:6b2f0d3e:52e0dd1a:1b1bd1a3 (local to host host)\n"
         "     Raid Level : raid1\n   Raid Devices : 2\nPreferred Minor : 1\n"
         "         Events : 7\n      Number   Major   Minor   RaidDevice State\n"
         "this     1       8       21        1      active sync   /dev/sdb5\n");
    Seed("partition_listing_fuzz", "line", "/dev/sda1 2048 4980480 fd Linux\n");
    // The numbers of the first partition agree: 2048 to 4982527 is 4980480 sectors, both ends
    // counted. A warning and a line of another shape follow it, for the reader to skip or refuse.
    Seed("partition_listing_fuzz", "listing",
         "Disk /dev/sda: 8 GiB, 8589934592 bytes, 16777216 sectors\n"
         "Disklabel type: dos\n\n"
         "Device     Boot   Start      End  Sectors  Size Id Type\n"
         "/dev/sda1  *       2048  4982527  4980480  2.4G fd Linux raid autodetect\n"
         "Warning: the kernel still uses the old table.\n/dev/sda1\t63\t80\t83 x\n");
    Seed("lvm_output_fuzz", "groups", "  vg1|vg-uuid|1000B|10B|4194304B\n");
    Seed("lvm_output_fuzz", "pvs", "  /dev/md2|vg1|vg-uuid|1\n  /dev/md3|||0\n");
    Seed("lvm_output_fuzz", "volumes", "  volume_1|lv-uuid|1048576\n  iscsi_0|lv2|4096\n");
    Seed("lvm_output_fuzz", "volume_map", "  /dev/md2:vg1:volume_1:\n  /dev/md3:::\n");
}

// Seven parts divided by "%%" lines, the form that fuzz::Parts cuts, in the order in which
// InstallAccounts writes its files. Among the odd cases are two users with uid 1027, a line with
// too few fields, a commented line, a domain user with a backslash, and a group that lists Alice
// in three spellings next to a member who does not exist.
void AccountSeeds() {
    Seed("accounts_fuzz", "users",
         "root:x:0:0:root:/root:/bin/sh\n"
         "Alice:x:1026:100:Alice;,A;;B:/var/services/homes/Alice:/sbin/nologin\n"
         "bob:x:1027:100::/home/bob:/bin/sh\n"
         "twin:x:1027:100::/home/twin:/bin/sh\n"
         "short:x:5\n"
         "#comment:x:1:1::/:/bin/sh\n"
         "CORP\\dave:x:200001:200000:Dave:/home/dave:/bin/sh\n"
         "%%\n"
         "root:$1$r$:19000:0:99999:7:::0\n"
         "Alice:$1$a$hash:19000:0:99999:7::20000:0\n"
         "twin:!:19000:::7:::0\n"
         "%%\n"
         "Alice:7:quota=1:x\n#$_@UID__INDEX@_$1500$\n"
         "%%\n"
         "Alice:b;,1:a\n"
         "%%\n"
         "Alice:1026:0123456789ABCDEF0123456789ABCDEF:FEDCBA9876543210FEDCBA9876543210:[U]:"
         "LCT-0:\n"
         "%%\n"
         "#$_@GID__INDEX@_$70000$\n"
         "administrators:x:101:Alice,ALICE,ghost,bob,alice\n"
         "Empty:x:102:\n"
         "users:x:65540:bob\n"
         "two:colons\n"
         "%%\n"
         "administrators:System default admin group\nEmpty:\n");
}

}  // namespace

// The output directory is made before the first seeder, because Seed creates only the level below
// it. Its parent must exist already.
int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    g_dir = argv[1];
    (void)mkdir(g_dir.c_str(), 0755);
    ConfSeeds();
    CipherSeeds();
    Seed("listdb_fuzz", "list", PackedList());
    BdbSeeds();
    SpaceMapSeeds();
    EnclosureSeeds();
    EasSeeds();
    ShareCacheSeeds();
    TaskFileSeeds();
    PowerConfSeeds();
    CrontabSeeds();
    NfsSeeds();
    ServiceConfSeeds();
    FirewallSeeds();
    SambaSettingsSeeds();
    DomainInfoSeeds();
    SpaceBlockSeeds();
    PoolStoreSeeds();
    VspaceLayerSeeds();
    SpaceMetaSeeds();
    ToolOutputSeeds();
    AccountSeeds();
    return 0;
}
