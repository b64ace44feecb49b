/*
 * Growable array of MString, copied element by element. Indexing is unchecked, so an index must be
 * below length(). setLength and append report kInsufficientMemory when allocation fails.
 */
#pragma once
#include <maya/MString.h>

class FND_EXPORT MStringArray {
public:
    MStringArray();
    MStringArray(const MStringArray& other);
    ~MStringArray();
    MStringArray& operator=(const MStringArray& other);

    unsigned length() const;
    MStatus setLength(unsigned length);
    MStatus append(const MString& element);
    MStatus clear();
    MString& operator[](unsigned index);
    const MString& operator[](unsigned index) const;

private:
    MString* data_;
    unsigned length_;
    unsigned capacity_;
};
