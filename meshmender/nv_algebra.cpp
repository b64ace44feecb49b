// The one out-of-line piece of the vector algebra.
#include "meshmender/nv_algebra.h"

mat4::mat4(const float* columnOrder) {
    for (int i = 0; i < 16; ++i)
        m[i] = columnOrder[i];
}
