/*
 * The core library of the appliance: error state, configuration files, named
 * locks, string containers, strings and Unicode, processes, record databases,
 * plug-ins and the string cipher. A C interface; every family has its header.
 */
#ifndef QLIBC_H
#define QLIBC_H

#include "qlibc/err.h"

#endif /* QLIBC_H */
