// An exports file over any content, read through the export-entry library
// (the tests' stand-in installed at its path): the rules of a fixed path and
// of the path the input begins with, their conversions, and the rewrites.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "drav_exportent.h"
#include "drav_share.h"
#include "fuzz_input.h"

namespace {
constexpr char kExports[] = "/etc/exports";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::ifstream in(EXPORTENT_STUB, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    fuzz::MakeDirs("/lib");
    (void)unlink(DRAV_EXPORTENT_LIBRARY);
    if (!in || !fuzz::WriteText(DRAV_EXPORTENT_LIBRARY, s.str(), 0755)) abort();
    // The stand-in is built with the fuzzer's counters, which must outlive each
    // pass's unloading of the library: it stays mapped for the whole run.
    if (dlopen(DRAV_EXPORTENT_LIBRARY, RTLD_NOW | RTLD_NODELETE) == nullptr) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::WriteInput(kExports, data, size)) return 0;
    // The stand-in notes each pass; the notes are not what is tested here.
    (void)unlink("/tmp/exportent_stub.calls");
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string first = text.substr(0, text.find_first_of(" \t\n\\\"("));
    for (const std::string &path : {std::string("/volume1/public"), first}) {
        DRAV_NFS_RULE *pRule = nullptr;
        if (DRAVNFSRuleGet(kExports, path.c_str(), &pRule) == 1) {
            DRAV_NFS_EXT_RULE *pExt = nullptr;
            if (DRAVNFSMapRuleToExtRule(pRule, &pExt) == 0) DRAVNFSExtRuleFree(pExt);
        }
        DRAVNFSRuleFree(pRule);
        DRAV_NFS_EXT_RULE *pExt = nullptr;
        if (DRAVNFSExtRuleGet(kExports, path.c_str(), &pExt) == 1) {
            DRAV_NFS_RULE *pBack = nullptr;
            if (DRAVNFSMapExtRuleToRule(pExt, &pBack) == 0) DRAVNFSRuleFree(pBack);
        }
        DRAVNFSExtRuleFree(pExt);
    }
    // The writers keep the entries they do not change, or leave the file alone.
    if (first.size() > 1 && first[0] == '/')
        (void)DRAVNFSRuleChangePath(kExports, first.c_str(), "/volume1/moved");
    (void)DRAVNFSRuleDelete(kExports, "/volume1/public");
    return 0;
}
