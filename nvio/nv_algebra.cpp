#include "nvio/nv_algebra.h"
