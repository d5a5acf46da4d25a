// The engine's own verifier, kept apart from the modules that use the 1.85
// interface: its native header and that one declare the same names.
#pragma once

namespace qlibc::bdb {

// Whether the engine's verifier finds the database file at szPath sound. It
// reads a file that may be damaged or planted: call it only in a child.
bool EngineVerifies(const char *szPath);

}  // namespace qlibc::bdb
