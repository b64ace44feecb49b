#include "meshmender/NVMeshMender.h"
