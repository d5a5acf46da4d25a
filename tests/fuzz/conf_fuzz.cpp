// The configuration readers and writers over any file content.
#include "core/qlibc.h"
#include "fuzz_input.h"

// Runs the readers, then the writers, over one file that holds the input. The readers come first
// because the writers change the file, and each writer works on what the one before it left.
// Results are ignored, since any return value is acceptable here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr char kPath[] = "/tmp/fuzz.conf";
    if (!fuzz::WriteInput(kPath, data, size)) return 0;
    char value[256];
    (void)QLIBCFileGetKeyValue(kPath, "key", value, sizeof(value), 0);
    (void)QLIBCFileGetLine(kPath, "key", value, sizeof(value), 0);
    // The calls get the address of the pointer, so what is freed is whatever they left in it.
    QLIBSZHASH *pairs = QLIBCSzHashAlloc(0);
    (void)QLIBCFileGetPair(kPath, &pairs);
    QLIBCSzHashFree(pairs);
    QLIBSZLIST *sections = QLIBCSzListAlloc(0);
    (void)QLIBCFileEnumSection(kPath, &sections);
    QLIBSZHASH *section = QLIBCSzHashAlloc(0);
    (void)QLIBCFileGetSection(kPath, "global", &section);
    QLIBCSzHashFree(section);
    QLIBCSzListFree(sections);
    (void)QLIBCFileGetSectionValue(kPath, "global", "key", value, sizeof(value));
    // The writers keep what they do not change: each rewrites the damaged file.
    (void)QLIBCFileSetKeyValue(kPath, "key", "new", nullptr);
    (void)QLIBCFileRemoveKey(kPath, "other");
    (void)QLIBCFileSetSectionValue(kPath, "global", "key", "new", nullptr);
    (void)QLIBCFileRemoveSection(kPath, "homes");
    (void)QLIBCFileSetLine(kPath, "line", "line=1", 0);
    return 0;
}
