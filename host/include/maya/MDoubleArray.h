/*
 * Declares a growable array of doubles that other code reaches through these members. The plain
 * data_ pointer and the two counts sit behind a constructor, a copy constructor, an assignment
 * operator and a destructor, so copies are made through these members.
 */
#pragma once
#include <maya/MStatus.h>


class FND_EXPORT MDoubleArray {
public:
    MDoubleArray();
    MDoubleArray(unsigned length, double initial = double());
    MDoubleArray(const double* values, unsigned count);
    MDoubleArray(const MDoubleArray& other);
    ~MDoubleArray();
    MDoubleArray& operator=(const MDoubleArray& other);

    /* Elements 0 to length()-1 are the ones that can be read. */
    unsigned length() const { return length_; }
    MStatus setLength(unsigned length);
    MStatus append(double value);
    MStatus set(double value, unsigned index);
    MStatus clear();
    /* Copies through operator=, so copy and assignment act the same, and the result is always
       kSuccess. */
    MStatus copy(const MDoubleArray& source) { *this = source; return MStatus::kSuccess; }
    /* Indexes data_ directly, so index must be below length(). */
    double& operator[](unsigned index) { return data_[index]; }
    const double& operator[](unsigned index) const { return data_[index]; }

private:
    double* data_;
    unsigned length_;
    unsigned capacity_;
};
