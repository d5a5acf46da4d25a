/*
 * Hands the arguments and mode table to UPDTMain, whose result becomes the exit status.
 */
#include "updater/updater.h"

int main(int argc, char **argv) {
    return UPDTMain(argc, argv, &g_updtModes);
}
