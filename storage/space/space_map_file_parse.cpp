/*
 * Reads the XML space map back into a list of SPACE_INFO records with libxml2.
 * DRAVSpaceMapFileParse checks the root and gives each space element to ReadSpace, which takes the
 * attributes first and then the children in document order. The device part fills the arrays and
 * the LVM group; the reference part then settles the type or adds volumes to that group, so for a
 * pool device must come before reference. Texts are borrowed from the document while it is read
 * and copied into the records, which outlive it.
 */
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/paths.h"
#include "storage/space/space_internal.h"

namespace {

bool Named(const xmlNode *node, const char *szName) {
    // Blank text between elements also arrives as nodes; the type check keeps it out of the name
    // comparison.
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar *>(szName)) == 0;
}

const char *Text(const xmlAttr *attr) {
    // An empty attribute has no child node and reads as an empty string. The pointer belongs to
    // the document, so it must not be kept past xmlFreeDoc.
    if (attr->children == nullptr || attr->children->content == nullptr) return "";
    return reinterpret_cast<const char *>(attr->children->content);
}

const char *Name(const xmlAttr *attr) {
    return reinterpret_cast<const char *>(attr->name);
}

// "level" by prefix, RAID 10 before RAID 1 so that "raid10" is not read as it.
int LevelOf(const char *sz) {
    static const struct {
        const char *prefix;
        int level;
    } kLevels[] = {{"raid6", DRAV_RAID_LEVEL_6},   {"raid5", DRAV_RAID_LEVEL_5},
                   {"raid10", DRAV_RAID_LEVEL_10}, {"raid1", DRAV_RAID_LEVEL_1},
                   {"raid0", DRAV_RAID_LEVEL_0},   {"linear", DRAV_RAID_LEVEL_LINEAR}};
    // A prefix match also accepts a suffix: raid5+spare, as the writer gives it, reads as RAID 5.
    // An unknown text yields 0.
    for (const auto &l : kLevels)
        if (std::string_view(sz).starts_with(l.prefix)) return l.level;
    QLIBC_LOG(LOG_ERR, "bad parameters: raid_level='%s'", sz);
    return 0;
}

// version is accepted but not stored; an attribute of an unknown name discards the whole array.
void ReadRaid(const xmlNode *node, SPACE_INFO *pSpace) {
    RAID_INFO *info = DRAVRaidInfoAlloc();
    if (info == nullptr) return;
    for (const xmlAttr *a = node->properties; a != nullptr; a = a->next) {
        if (strcmp(Name(a), "path") == 0) {
            // The number comes from the path: /dev/md2 sets 2, while a path of another form leaves
            // the field as it was.
            qlibc::CopyCut(info->path, Text(a));
            (void)sscanf(info->path, "/dev/md%d", &info->number);
        } else if (strcmp(Name(a), "uuid") == 0) {
            qlibc::CopyCut(info->uuid, Text(a));
        } else if (strcmp(Name(a), "level") == 0) {
            info->level = LevelOf(Text(a));
        } else if (strcmp(Name(a), "version") != 0) {
            QLIBC_LOG(LOG_ERR, "Unknown attr: '%s'", Name(a));
            DRAVRaidInfoFree(info);
            return;
        }
    }
    // On success the space's list owns the array; only a failed push leaves it to be freed here.
    if (drav::space::RaidListAppend(&pSpace->pRaidList, info) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to push RAID: '%s'", info->path);
        DRAVRaidInfoFree(info);
    }
}

void ReadRaids(const xmlNode *parent, SPACE_INFO *pSpace) {
    for (const xmlNode *c = parent->children; c != nullptr; c = c->next)
        if (Named(c, "raid")) ReadRaid(c, pSpace);
}

void ReadLvm(const xmlNode *node, SPACE_INFO *pSpace) {
    LVM_VG_INFO *vg = DRAVLvmVgInfoAlloc();
    if (vg == nullptr) return;
    for (const xmlAttr *a = node->properties; a != nullptr; a = a->next) {
        const char *name = Name(a), *text = Text(a);
        if (strcmp(name, "path") == 0) {
            // From /dev/vg1 the name is vg1; a path of five characters or fewer gives an empty
            // one.
            qlibc::CopyCut(vg->path, text);
            if (std::string_view(text).starts_with("/dev"))
                qlibc::CopyCut(vg->name, strlen(text) > 5 ? text + 5 : "");
            else
                QLIBC_LOG(LOG_ERR, "Bad vg path: %s", text);
        } else if (strcmp(name, "designed_pv_counts") == 0) {
            vg->designedPvCount = static_cast<uint32_t>(strtoul(text, nullptr, 10));
        } else if (strcmp(name, "uuid") == 0) {
            qlibc::CopyCut(vg->uuid, text);
        } else if (strcmp(name, "status") == 0) {
            vg->statusNormal = strcmp(text, "normal") == 0 ? 1 : 0;
        } else if (strcmp(name, "total_size") == 0) {
            vg->totalSize = strtoull(text, nullptr, 10);
        } else if (strcmp(name, "free_size") == 0) {
            vg->freeSize = strtoull(text, nullptr, 10);
        } else if (strcmp(name, "pe_size") == 0) {
            vg->peSize = strtoull(text, nullptr, 10);
        } else {
            // An unknown attribute drops the group before its child arrays are read.
            QLIBC_LOG(LOG_ERR, "Unknown attr: '%s'", name);
            (void)DRAVLvmVgInfoFree(vg);
            return;
        }
    }
    (void)DRAVLvmVgInfoFree(pSpace->pVg);  // a second lvm element replaces the first
    vg->references = 1;
    pSpace->pVg = vg;
    // The arrays must be read before the loop below, which builds the group's device list from the
    // space's array list.
    for (const xmlNode *c = node->children; c != nullptr; c = c->next)
        if (Named(c, "raids")) ReadRaids(c, pSpace);
    for (const RAID_LIST *r = pSpace->pRaidList; r != nullptr; r = r->next)
        if (r->info != nullptr) (void)QLIBCSzListPush(&vg->pvList, r->info->path);
}

void ReadDevice(const xmlNode *node, SPACE_INFO *pSpace) {
    for (const xmlNode *c = node->children; c != nullptr; c = c->next) {
        if (Named(c, "lvm"))
            ReadLvm(c, pSpace);
        else if (Named(c, "raid"))
            ReadRaid(c, pSpace);
    }
}

// A volume (type 1) or iSCSI (type 2) entry of "reference".
void ReadEntry(const xmlNode *node, uint32_t type, SPACE_INFO *pSpace) {
    std::string path, devPath;
    for (const xmlAttr *a = node->properties; a != nullptr; a = a->next) {
        if (strcmp(Name(a), "path") == 0) {
            path = Text(a);
        } else if (strcmp(Name(a), "dev_path") == 0) {
            devPath = Text(a);
        } else {
            QLIBC_LOG(LOG_ERR, "Unknown attr: '%s'", Name(a));
            return;
        }
    }
    // The space itself is of this type: the entry only names its reference, and dev_path is not
    // used. With several entries the last one stands.
    if (pSpace->type == type) {
        qlibc::CopyCut(pSpace->szReference, path.c_str());
        return;
    }
    if (pSpace->type != DRAV_SPACE_TYPE_POOL) {
        if (type == DRAV_SPACE_TYPE_VOLUME)
            QLIBC_LOG(LOG_ERR, "can not distinguish which space it is referenced: %d",
                      static_cast<int>(pSpace->type));
        else
            QLIBC_LOG(LOG_ERR, "not iscsitrg tag");
        return;
    }
    // From here the space is a pool and the entry a volume in its group, which the device part
    // must have set already.
    LVM_VG_INFO *vg = pSpace->pVg;
    if (vg == nullptr) {
        QLIBC_LOG(LOG_ERR, "<reference> SHOULD not be in front of <devices>");
        return;
    }
    LVM_LV_INFO *lv = DRAVLvmLvInfoAlloc();
    if (lv == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc lv info");
        return;
    }
    // With group /dev/vg1, dev_path /dev/vg1/volume_1 gives the name volume_1, the path
    // /dev/vg1/volume_1 again and the mapper path /dev/mapper/vg1-volume_1. Only the last part of
    // dev_path counts.
    const std::string name(qlibc::CutLast(devPath).name);
    lv->type = type;
    qlibc::CopyCut(lv->reference, path.c_str());
    qlibc::CopyCut(lv->name, name.c_str());
    snprintf(lv->path, sizeof(lv->path), "%s/%s", vg->path, lv->name);
    snprintf(lv->mapperPath, sizeof(lv->mapperPath), "/dev/mapper/%s-%s", vg->name, lv->name);
    DRAVLvmLvInfoListPush(&vg->lvList, lv);
}

void ReadReference(const xmlNode *node, SPACE_INFO *pSpace) {
    for (const xmlNode *c = node->children; c != nullptr; c = c->next) {
        if (Named(c, "volume")) {
            // A single entry overrides the type from the reference attribute, so ReadEntry stores
            // the reference and adds no volume.
            pSpace->type = DRAV_SPACE_TYPE_VOLUME;
            ReadEntry(c, DRAV_SPACE_TYPE_VOLUME, pSpace);
        } else if (Named(c, "iscsitrg")) {
            pSpace->type = DRAV_SPACE_TYPE_ISCSI_LUN;
            ReadEntry(c, DRAV_SPACE_TYPE_ISCSI_LUN, pSpace);
        } else if (Named(c, "volumes") || Named(c, "iscsitrgs")) {
            // The list forms leave the type alone: in a pool ReadEntry adds one volume per entry.
            const bool volumes = Named(c, "volumes");
            const uint32_t type = volumes ? DRAV_SPACE_TYPE_VOLUME : DRAV_SPACE_TYPE_ISCSI_LUN;
            for (const xmlNode *e = c->children; e != nullptr; e = e->next)
                if (Named(e, volumes ? "volume" : "iscsitrg")) ReadEntry(e, type, pSpace);
        }
    }
}

// The type and stored reference of a "reference" attribute.
void SetReference(SPACE_INFO *pSpace, const char *sz) {
    constexpr size_t kCacheLen = 10;  // "@ssd_cache"
    if (std::string_view(sz).starts_with("/volume")) {
        pSpace->type = DRAV_SPACE_TYPE_VOLUME;
    } else if (strcmp(sz, "@storage_pool") == 0) {
        pSpace->type = DRAV_SPACE_TYPE_POOL;
    } else if (strcmp(sz, "@unused") == 0) {
        pSpace->type = DRAV_SPACE_TYPE_UNUSED;
    } else if (std::string_view(sz).starts_with("@ssd_cache")) {
        // The prefix and one separator go; what the cache caches stays.
        pSpace->type = DRAV_SPACE_TYPE_SSD_CACHE;
        // Eleven characters go: @ssd_cache:/volume1 becomes /volume1, and the bare word leaves an
        // empty reference.
        sz = strlen(sz) > kCacheLen ? sz + kCacheLen + 1 : "";
    } else {
        pSpace->type = DRAV_SPACE_TYPE_ISCSI_LUN;
    }
    qlibc::CopyCut(pSpace->szReference, sz);
}

SPACE_INFO *ReadSpace(const xmlNode *node) {
    SPACE_INFO *space = DRAVSpaceInfoAlloc();
    if (space == nullptr) {
        xmlChar *name = xmlGetProp(node, reinterpret_cast<const xmlChar *>("path"));
        QLIBC_LOG(LOG_ERR, "Failed to alloc for space name='%s'",
                  name != nullptr ? reinterpret_cast<const char *>(name) : "");
        // xmlGetProp returns a copy, unlike Text, so it must be freed.
        xmlFree(name);
        return nullptr;
    }
    for (const xmlAttr *a = node->properties; a != nullptr; a = a->next) {
        if (strcmp(Name(a), "path") == 0) {
            qlibc::CopyCut(space->szPath, Text(a));
        } else if (strcmp(Name(a), "reference") == 0) {
            SetReference(space, Text(a));
            // Copies the path read so far, so path must stand before reference in the element, as
            // SpaceElement writes it.
            qlibc::CopyCut(space->szDevPath, space->szPath);
        }
    }
    for (const xmlNode *c = node->children; c != nullptr; c = c->next) {
        if (Named(c, "device"))
            ReadDevice(c, space);
        else if (Named(c, "reference"))
            ReadReference(c, space);
    }
    return space;
}

}  // namespace

int DRAVSpaceMapFileParse(const char *szPath, SPACE_INFO **ppList) {
    if (szPath == nullptr || ppList == nullptr || strstr(szPath, ".xml") == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    struct stat st;
    // No map yet is a valid state: 0 spaces, with the list untouched. Other stat failures fall
    // through to the parser.
    if (stat(szPath, &st) != 0 && errno == ENOENT) return 0;
    // Parse errors are reported by the line below, not on the caller's stderr.
    xmlDoc *doc = xmlReadFile(szPath, nullptr, XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to parse %s\n", szPath);
        return -1;
    }
    // Stays -1 unless a root element named spaces is found; an empty one gives 0.
    int count = -1;
    const xmlNode *root = xmlDocGetRootElement(doc);
    if (root == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to get root node from %s\n", szPath);
    } else if (!Named(root, "spaces")) {
        QLIBC_LOG(LOG_ERR, "Bad root tag name %s\n", reinterpret_cast<const char *>(root->name));
    } else {
        count = 0;
        for (const xmlNode *c = root->children; c != nullptr; c = c->next) {
            if (!Named(c, "space")) continue;
            SPACE_INFO *space = ReadSpace(c);
            // A record that could not be allocated is skipped and not counted; the others still
            // load.
            if (space == nullptr) continue;
            (void)DRAVSpaceInfoPush(ppList, space);
            ++count;
        }
    }
    xmlFreeDoc(doc);
    xmlCleanupParser();
    return count;
}
