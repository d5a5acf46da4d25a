/*
 * Turns the defaults file's supportdomain setting into 1 for yes, else 0.
 */
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UPDTIsSupportDomain(void) {
    return IsYes(kDefaultsFile, "supportdomain") ? 1 : 0;
}
