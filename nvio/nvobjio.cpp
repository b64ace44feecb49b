#include "nvio/nvobjio.h"
