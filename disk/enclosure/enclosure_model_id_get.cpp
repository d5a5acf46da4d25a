/*
 * Maps an expander to a model id by comparing its model text with known prefixes; 0 means
 * unreadable or unknown.
 */
#include <cstring>
#include <string_view>

#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureModelIdGet(const char *szExpander) {
    using namespace drav::enclosure;
    char model[64];
    if (DRAVEnclosureExpanderModelGet(szExpander, model, sizeof(model)) != 0) {
        QLIBC_LOG(LOG_ERR, "DRAVEnclosureExpanderModelGet() failed. expandername:%s [0x%04X]",
                  szExpander != nullptr ? szExpander : "(null)", QLIBCErrGet());
        return 0;
    }
    // ModelTableGet's result is used unchecked, so each id listed here needs a table row.
    for (int id : {1, 2}) {
        const char *prefix = ModelTableGet(id)->szPrefix;
        if (std::string_view(model).starts_with(prefix)) return id;
    }
    return 0;
}
