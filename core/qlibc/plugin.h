/* Event plug-ins: programs outside the system run before and after its events. */
#ifndef QLIBC_PLUGIN_H
#define QLIBC_PLUGIN_H

#include "hash.h"
#include "list.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Action types of QLIBPluginAction. */
#define QLIBPLUGIN_ACTION_PRE 4  /* runs the plug-ins with "--pre" */
#define QLIBPLUGIN_ACTION_POST 5 /* runs the plug-ins with "--post" */

/* The caller-owned handle of one event's plug-ins. */
typedef struct _tag_QLIBPLUGIN_ {
    int bInit;            /* 1 once the plug-ins were collected */
    QLIBSZLIST *pPlugins; /* paths of the compatible plug-ins, in run order */
    QLIBSZHASH *pArgs;    /* argument name to value: the plug-ins' environment */
} QLIBPLUGIN;

/* Every call leaves the error code that the caller had recorded before it. */
int QLIBPluginInit(const char *szModule, const char *szEvent, QLIBPLUGIN *pPlugin);
int QLIBPluginSetArg(QLIBPLUGIN *pPlugin, const char *szName, const char *szValue);
int QLIBPluginSetArgInt(QLIBPLUGIN *pPlugin, const char *szName, int value);
int QLIBPluginAction(int type, QLIBPLUGIN *pPlugin);
int QLIBPluginExit(QLIBPLUGIN *pPlugin);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* QLIBC_PLUGIN_H */
