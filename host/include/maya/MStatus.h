/*
 * Holds one MStatusCode as a result value, and a default status is kSuccess. Converting to bool
 * gives true only for kSuccess, and operator! is its inverse, so `if (!status)` catches every
 * failure code alike. statusCode() tells the codes apart, and errorString and perror turn a code
 * into text.
 */
#pragma once
#include <maya/MTypes.h>

class MString;

class FND_EXPORT MStatus {
public:
    enum MStatusCode {
        kSuccess = 0,
        kFailure = 1,
        kInsufficientMemory = 2,
        kInvalidParameter = 3,
        kLicenseFailure = 4,
        kUnknownParameter = 5,
        kNotImplemented = 6,
        kNotFound = 7,
        kEndOfFile = 8
    };

    MStatus() : code_(kSuccess) {}
    MStatus(MStatusCode code) : code_(code) {}

    bool operator!() const { return code_ != kSuccess; }
    operator bool() const { return code_ == kSuccess; }
    bool operator==(const MStatus& o) const { return code_ == o.code_; }
    bool operator==(MStatusCode c) const { return code_ == c; }
    bool operator!=(const MStatus& o) const { return code_ != o.code_; }
    bool operator!=(MStatusCode c) const { return code_ != c; }

    MStatusCode statusCode() const { return code_; }
    // A short text of the host's own for the code.
    MString errorString() const;
    void perror(const char* prefix) const;
    void clear() { code_ = kSuccess; }

private:
    MStatusCode code_;
};

// Short name for the status codes (MS::kSuccess).
typedef MStatus MS;
