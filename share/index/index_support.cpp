#include <strings.h>

#include "share/index/index_internal.h"

namespace {

// -1 until read, then 1 or 0; read once a process.
struct Capability {
    const char *key;
    int value;
};
Capability gFileIndex{"supportfileindex", -1};
Capability gPhotoPersonal{"supportphotopersonal", -1};
Capability gReelDock{"supportreeldock", -1};
Capability gMediaService{"supportmediaservice", -1};
Capability gPhoto{"supportphoto", -1};
int gMediaIndex = -1;

int Read(Capability &c) {
    if (c.value < 0) {
        char szValue[16] = {};
        c.value = QLIBCFileGetKeyValue("/etc.defaults/dravinfo.conf", c.key, szValue,
                                       sizeof(szValue), 0) > 0 &&
                          strcasecmp(szValue, "yes") == 0
                      ? 1
                      : 0;
    }
    return c.value;
}

}  // namespace

void IndexSupportInit(void) {
    for (Capability *c : {&gFileIndex, &gPhotoPersonal, &gReelDock, &gMediaService, &gPhoto})
        (void)Read(*c);
}

int IndexIsFileIndexSupported(void) {
    return Read(gFileIndex);
}
int IndexIsPhotoPersonalSupported(void) {
    return Read(gPhotoPersonal);
}
int IndexIsVideoSupported(void) {
    return Read(gReelDock);
}
int IndexIsMediaServiceSupported(void) {
    return Read(gMediaService);
}
int IndexIsPhotoSupported(void) {
    return Read(gPhoto);
}

int IndexIsMediaIndexSupported(void) {
    if (gMediaIndex < 0)
        gMediaIndex = Read(gPhoto) | Read(gMediaService) | Read(gReelDock) | Read(gPhotoPersonal);
    return gMediaIndex;
}
