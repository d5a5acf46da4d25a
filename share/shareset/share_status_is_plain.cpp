/*
 * Answers 1 when the low four status bits are clear, ignoring higher ones.
 */
#include "share/shareset/shareset_internal.h"

int ShareStatusIsPlain(unsigned int status) {
    return (status & 0xF) == 0 ? 1 : 0;
}
