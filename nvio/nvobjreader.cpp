#include "nvio/nvobjreader.h"
