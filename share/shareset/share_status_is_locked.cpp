/*
 * Answers 1 when the low four status bits are exactly encrypted plus locked.
 */
#include "share/shareset/shareset_internal.h"

int ShareStatusIsLocked(unsigned int status) {
    return (status & 0xF) == (DRAV_SHARE_ENCRYPTED | DRAV_SHARE_LOCKED) ? 1 : 0;
}
