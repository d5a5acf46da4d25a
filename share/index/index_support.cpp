/*
 * Answers which indexing features the machine supports, from five settings held in process-wide
 * objects that the small query functions share.
 */
#include "core/cxx/info.h"
#include "share/index/index_internal.h"

namespace {

// Each read once a process.
qlibc::info::YesOnce gFileIndex("supportfileindex");
qlibc::info::YesOnce gPhotoPersonal("supportphotopersonal");
qlibc::info::YesOnce gReelDock("supportreeldock");
qlibc::info::YesOnce gMediaService("supportmediaservice");
qlibc::info::YesOnce gPhoto("supportphoto");

int Read(qlibc::info::YesOnce &c) {
    return c.Get() ? 1 : 0;
}

}  // namespace

// Reads all five settings ahead of use; the queries also work without it, since each goes through
// Get itself.
void IndexSupportInit(void) {
    for (qlibc::info::YesOnce *c :
         {&gFileIndex, &gPhotoPersonal, &gReelDock, &gMediaService, &gPhoto})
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

// One supported media feature is enough, as in 0 | 0 | 1 | 0 = 1; file index support does not
// count here.
int IndexIsMediaIndexSupported(void) {
    return Read(gPhoto) | Read(gMediaService) | Read(gReelDock) | Read(gPhotoPersonal);
}
