#include "meshmender/NVMeshMender.h"

bool NVMeshMender::Mend(const std::vector<VertexAttribute>&, std::vector<VertexAttribute>&,
                        float, const float*, int, int, int) {
    errors.push_back("Not implemented");
    return false;
}
