/*
 * Ends work on the status file: closes it, archives it if it was open for writing, then unlocks.
 */
#include <fcntl.h>

#include <cstdio>

#include "storage/vspace/vspace_internal.h"

void DRAVVirtualSpaceLayerClose(FILE *fp, FILE **ppLock) {
    if (fp != nullptr) {
        // Asked before fclose, which ends the descriptor. Closing flushes the text the archive
        // copies, and the lock is held until that copy is done.
        int flags = fcntl(fileno(fp), F_GETFL);
        bool written = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
        fclose(fp);
        if (written) (void)DRAVVirtualSpaceLayerConfArchive();
    }
    DRAVVirtualSpaceLayerUnlock(ppLock);
}
