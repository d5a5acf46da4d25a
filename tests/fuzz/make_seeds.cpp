// Writes a small seed corpus for each fuzz target into DIR/<target>/, made by
// the library's own writers (the space map, which the library only reads, from
// the form the appliance writes). Run inside the sandbox: it writes under /tmp.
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
#include "drav_share.h"

namespace {

std::string g_dir;

void Seed(const std::string &target, const std::string &name, const std::string &bytes) {
    std::string dir = g_dir + "/" + target;
    (void)mkdir(dir.c_str(), 0755);
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
}

std::string Slurp(const char *szPath) {
    std::ifstream in(szPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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

void CipherSeeds() {
    char encoded[256] = {};
    (void)DRAVEncodingBase64Encode("user:password", 13, encoded, sizeof(encoded), 0, 0);
    Seed("cipher_fuzz", "base64", encoded);
    char crypted[256] = {};
    if (QLIBCryptSzEncrypt("a stored password", crypted, sizeof(crypted)) != nullptr)
        Seed("cipher_fuzz", "crypted", crypted);
}

std::string PackedList() {
    QLIBSZLIST *list = QLIBCSzListAlloc(0);
    for (const char *s : {"admin", "guest", "users", ""}) (void)QLIBCSzListPush(&list, s);
    std::string bytes(reinterpret_cast<const char *>(list), static_cast<size_t>(list->cbSize));
    QLIBCSzListFree(list);
    return bytes;
}

void BdbSeeds() {
    const char *path = "/tmp/seed.db";
    (void)unlink(path);
    QLIBBDB *db = QLIBCBdbOpen(path, O_RDWR | O_CREAT, 0);
    if (db == nullptr) return;
    for (int i = 0; i < 40; ++i) {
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
        int cb = EnclosureListSerializedToOffsets(reinterpret_cast<ENCLOSURE_LIST *>(mem.data()),
                                                  stored.data(), static_cast<int>(stored.size()));
        if (cb > 0) Seed("enclosure_snapshot_fuzz", "one", stored.substr(0, cb));
    }
    (void)DRAVEnclosureInfoFree(info);
}

void EasSeeds() {
    const char *path = "/tmp/seed@DravEAStream";
    const unsigned char plain[92] = {
        0x00, 0x05, 0x16, 0x07, 0x00, 0x02, 0x00, 0x00, 'M', 'a', 'c', ' ', 'O', 'S', ' ', 'X',
        ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  0,   2,   0,   0,   0,   9,   0,   0,
        0,    50,   0,    0,    0,    32,   0,    0,    0,   2,   0,   0,   0,   82,  0,   0,
        0,    10,   'T',  'E',  'X',  'T',  't',  't',  'x', 't', 0,   0,   0,   0,   0,   0,
        0,    0,    0,    0,    0,    0,    0,    0,    0,   0,   0,   0,   0,   0,   0,   0,
        0,    0,    'f',  'o',  'r',  'k',  'b',  'y',  't', 'e', 's', '!'};
    Seed("eas_fuzz", "finder_info_only", std::string(reinterpret_cast<const char *>(plain), 92));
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

}  // namespace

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
    return 0;
}
