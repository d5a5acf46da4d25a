/*
 * Defines the single state that setters overwrite and getters read, initially zero.
 */
#include "core/err/err_internal.h"

namespace qlibc::err {
State g_state = {0, nullptr, 0};
}
