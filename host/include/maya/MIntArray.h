/*
 * Growable array of int with the same storage rules as the other flat arrays. operator[] does no
 * bounds check, while set refuses an index at or past length() with kInvalidParameter. clear keeps
 * the capacity, and copy replaces the whole contents by assignment.
 */
#pragma once
#include <maya/MStatus.h>


class FND_EXPORT MIntArray {
public:
    MIntArray();
    MIntArray(unsigned length, int initial = int());
    MIntArray(const int* values, unsigned count);
    MIntArray(const MIntArray& other);
    ~MIntArray();
    MIntArray& operator=(const MIntArray& other);

    unsigned length() const { return length_; }
    MStatus setLength(unsigned length);
    MStatus append(int value);
    MStatus set(int value, unsigned index);
    MStatus clear();
    MStatus copy(const MIntArray& source) { *this = source; return MStatus::kSuccess; }
    int& operator[](unsigned index) { return data_[index]; }
    const int& operator[](unsigned index) const { return data_[index]; }

private:
    int* data_;
    unsigned length_;
    unsigned capacity_;
};
