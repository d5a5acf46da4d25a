/*
 * Stores the text, quoted, as extramsg; null is ignored and a failed write goes unreported.
 */
#include "core/qlibc.h"
#include "updater/updater.h"

void UPDTMessageSet(const char *szText) {
    if (szText == nullptr) return;
    (void)QLIBCFileSetKeyValue(UPDT_MESSAGE_FILE, "extramsg", szText, "%s=\"%s\"\n");
}
