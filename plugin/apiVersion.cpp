// The host API version this module was built for; one of these per module.
#include <maya/MTypes.h>

#ifndef FRASKEL_MAPI_VERSION
#error "FRASKEL_MAPI_VERSION must name the host API version, e.g. \"850\""
#endif

PLUGIN_EXPORT const char MApiVersion[] = FRASKEL_MAPI_VERSION;
