#pragma once
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MStringArray;

// A byte string owned by the host library; NUL-terminated for asChar().
class FND_EXPORT MString {
public:
    MString();
    MString(const char* text);
    MString(const char* text, int length);
    MString(const MString& other);
    ~MString();
    MString& operator=(const MString& other);
    MString& operator=(const char* text);

    const char* asChar() const;
    unsigned length() const;
    unsigned numChars() const { return length(); }

    MString operator+(const MString& other) const;
    MString operator+(const char* other) const;
    MString& operator+=(const MString& other);
    MString& operator+=(const char* other);
    MString& operator+=(int value);
    MString& operator+=(double value);

    bool operator==(const MString& other) const;
    bool operator==(const char* other) const;
    bool operator!=(const MString& other) const { return !(*this == other); }
    bool operator!=(const char* other) const { return !(*this == other); }
    bool operator<(const MString& other) const;

    // Pieces between occurrences of the separator; empty pieces are dropped, so a run of
    // separators counts as one.
    MStatus split(char separator, MStringArray& pieces) const;
    int index(char c) const;
    int rindex(char c) const;
    // Characters from start to end, both included.
    MString substring(int start, int end) const;

private:
    char* data_;
    unsigned length_;
};

FND_EXPORT MString operator+(const char* left, const MString& right);
