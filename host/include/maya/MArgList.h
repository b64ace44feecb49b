#pragma once
#include <maya/MStringArray.h>

// The words of a command line, as handed to data objects that read themselves from text.
class FND_EXPORT MArgList {
public:
    MArgList();
    MArgList(const MArgList& other);
    ~MArgList();
    MArgList& operator=(const MArgList& other);

    unsigned length(MStatus* ReturnStatus = NULL) const;
    MString asString(unsigned index, MStatus* ReturnStatus = NULL) const;
    int asInt(unsigned index, MStatus* ReturnStatus = NULL) const;
    double asDouble(unsigned index, MStatus* ReturnStatus = NULL) const;
    MStatus addArg(const MString& arg);

private:
    MStringArray* args_;
};
