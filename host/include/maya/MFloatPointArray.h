/*
 * Declares a growable array of MFloatPoint, shaped like the float and double arrays. Elements are
 * passed in by value to append and set, and are read by reference through operator[].
 */
#pragma once
#include <maya/MStatus.h>
#include <maya/MFloatPoint.h>

class FND_EXPORT MFloatPointArray {
public:
    MFloatPointArray();
    /* New elements default to MFloatPoint(), which is the origin with w 1. */
    MFloatPointArray(unsigned length, MFloatPoint initial = MFloatPoint());
    MFloatPointArray(const MFloatPoint* values, unsigned count);
    MFloatPointArray(const MFloatPointArray& other);
    ~MFloatPointArray();
    MFloatPointArray& operator=(const MFloatPointArray& other);

    unsigned length() const { return length_; }
    MStatus setLength(unsigned length);
    MStatus append(MFloatPoint value);
    MStatus set(MFloatPoint value, unsigned index);
    MStatus clear();
    /* Copies through operator=, so copy and assignment act the same, and the result is always
       kSuccess. */
    MStatus copy(const MFloatPointArray& source) { *this = source; return MStatus::kSuccess; }
    /* Indexes data_ directly, so index must be below length(). */
    MFloatPoint& operator[](unsigned index) { return data_[index]; }
    const MFloatPoint& operator[](unsigned index) const { return data_[index]; }

private:
    MFloatPoint* data_;
    unsigned length_;
    unsigned capacity_;
};
