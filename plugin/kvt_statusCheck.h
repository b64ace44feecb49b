#pragma once
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <cstdio>

// A diagnostic for a failed host call: the step's text and the host's error string on standard
// output. "Not found" is an expected answer, not a failure. Only prints.
inline void kvt_checkStatus(const MStatus& status, const char* text) {
    const MStatus::MStatusCode code = status.statusCode();
    if (code == MStatus::kSuccess || code == MStatus::kNotFound) return;
    std::printf("%s%s\n", text, status.errorString().asChar());
    std::fflush(stdout);
}
