// Status codes and their error strings.
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <cstdio>

// Maps each status code to a fixed text that starts with the code's name in parentheses. A value
// outside the enum falls out of the switch to the generic text.
MString MStatus::errorString() const {
    switch (code_) {
    case kSuccess:
        return MString("(kSuccess): no error");
    case kFailure:
        return MString("(kFailure): operation failed");
    case kInsufficientMemory:
        return MString("(kInsufficientMemory): out of memory");
    case kInvalidParameter:
        return MString("(kInvalidParameter): invalid parameter");
    case kLicenseFailure:
        return MString("(kLicenseFailure): not licensed");
    case kUnknownParameter:
        return MString("(kUnknownParameter): unknown parameter");
    case kNotImplemented:
        return MString("(kNotImplemented): not implemented");
    case kNotFound:
        return MString("(kNotFound): object not found");
    case kEndOfFile:
        return MString("(kEndOfFile): end of file");
    }
    return MString("(unknown status code)");
}

// Writes one line to stderr as the prefix, a colon, then the error text. A null prefix prints as
// empty, giving for example ": (kFailure): operation failed".
void MStatus::perror(const char* prefix) const {
    std::fprintf(stderr, "%s: %s\n", prefix ? prefix : "", errorString().asChar());
}
