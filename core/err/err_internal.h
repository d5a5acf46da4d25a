#pragma once

namespace qlibc::err {

// The process-wide error state: the last failure only; success never clears it.
struct State {
    int code;
    const char *szFile;
    int line;
};
extern State g_state;

}  // namespace qlibc::err
