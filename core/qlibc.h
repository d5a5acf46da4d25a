/*
 * The core library of the appliance: error state, configuration files, named
 * locks, string containers, strings and Unicode, processes, record databases,
 * plug-ins and the string cipher. A C interface; every family has its header.
 */
#ifndef QLIBC_H
#define QLIBC_H

#include "qlibc/err.h"
#include "qlibc/str.h"
#include "qlibc/unicode.h"
#include "qlibc/list.h"
#include "qlibc/hash.h"
#include "qlibc/mresult.h"
#include "qlibc/file.h"
#include "qlibc/lock.h"
#include "qlibc/fs.h"
#include "qlibc/proc.h"
#include "qlibc/info.h"
#include "qlibc/bdb.h"
#include "qlibc/plugin.h"
#include "qlibc/cipher.h"

#endif /* QLIBC_H */
