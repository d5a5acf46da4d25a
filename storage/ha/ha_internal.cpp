/*
 * Defines the process-wide library handle and its reference count, which start closed and at 0.
 */
#include "storage/ha/ha_internal.h"

namespace drav::ha {

qlibc::Library g_library;
int g_handleRef = 0;

}  // namespace drav::ha
