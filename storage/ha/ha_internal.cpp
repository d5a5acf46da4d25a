#include "storage/ha/ha_internal.h"

namespace drav::ha {

void *g_handle = nullptr;
int g_handleRef = 0;

}  // namespace drav::ha
