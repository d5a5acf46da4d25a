// The attribute stream reader over any file, and a change, an addition and a
// copy on whatever it opens.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "drav_share.h"
#include "fuzz_input.h"

// Opens the input as an attribute stream on one descriptor and an empty file on another. Counting
// and copying come before the stream is opened for writing, so they see the input as it was given.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr char kPath[] = "/tmp/fuzz@DravEAStream";
    constexpr char kDest[] = "/tmp/fuzz-dest@DravEAStream";
    if (!fuzz::WriteInput(kPath, data, size) || !fuzz::WriteInput(kDest, data, 0)) return 0;
    int fd = open(kPath, O_RDWR | O_CLOEXEC);
    int dest = open(kDest, O_RDWR | O_CLOEXEC);
    if (fd >= 0 && dest >= 0) {
        (void)DRAVEASEntryCountGet(fd);
        (void)DRAVEASWriteToFd(fd, dest);
        DRAV_EA_STREAM *stream = DRAVEASOpen(fd, DRAV_EAS_LOCK_WRITE);
        if (stream != nullptr) {
            if (stream->header.numAttrs > 0) {
                // The name is copied out of the entry, so it stays valid whatever the write does
                // to the stream's entries.
                std::string name = stream->pEntries[0].szName;
                (void)DRAVEASWrite(stream, name.c_str(), "changed", 7, 2, DRAV_EAS_REPLACE);
            }
            (void)DRAVEASWrite(stream, "fuzz.added", "value", 5, 0, 0);
            (void)DRAVEASClose(stream);
        }
    }
    // Either open may have failed alone, so each descriptor is checked.
    if (fd >= 0) (void)close(fd);
    if (dest >= 0) (void)close(dest);
    return 0;
}
