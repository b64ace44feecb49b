/*
 * Declares a growable array of floats with the same members as the double array. Copies go through
 * the copy constructor and assignment operator, and elements are reached by index into data_.
 */
#pragma once
#include <maya/MStatus.h>


class FND_EXPORT MFloatArray {
public:
    MFloatArray();
    MFloatArray(unsigned length, float initial = float());
    MFloatArray(const float* values, unsigned count);
    MFloatArray(const MFloatArray& other);
    ~MFloatArray();
    MFloatArray& operator=(const MFloatArray& other);

    unsigned length() const { return length_; }
    MStatus setLength(unsigned length);
    MStatus append(float value);
    MStatus set(float value, unsigned index);
    MStatus clear();
    /* Copies through operator=, so copy and assignment act the same, and the result is always
       kSuccess. */
    MStatus copy(const MFloatArray& source) { *this = source; return MStatus::kSuccess; }
    /* Indexes data_ directly, so index must be below length(). */
    float& operator[](unsigned index) { return data_[index]; }
    const float& operator[](unsigned index) const { return data_[index]; }

private:
    float* data_;
    unsigned length_;
    unsigned capacity_;
};
