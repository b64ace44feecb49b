#include "nvio/nvmeshpreprocessor.h"
