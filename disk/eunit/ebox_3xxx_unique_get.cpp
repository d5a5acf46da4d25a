#include "disk/eunit/eunit_internal.h"

const char *DRAVEBox3xxxUniqueGet(EBOX_HANDLE *pHandle) {
    return drav::eunit::FullModelName(pHandle, {"EV640", "EV6", "EQ740", "EQ743", "EQ7", "EQ9544",
                                                "EV9544rp", "EV9544", "EQ343"});
}
