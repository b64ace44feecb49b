#pragma once
#include <iosfwd>
#include <maya/MArgList.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

// Base class of plug-in data types. Instances are created by the host through the creator
// registered with MFnPlugin::registerData and owned by the host once stored in a data block.
class OPENMAYA_EXPORT MPxData {
public:
    enum Type { kData = 0, kGeometryData, kLast };

    MPxData();
    virtual ~MPxData();
    virtual MStatus readASCII(const MArgList& argList, unsigned& endOfTheLastParsedElement);
    virtual MStatus readBinary(std::istream& in, unsigned length);
    virtual MStatus writeASCII(std::ostream& out);
    virtual MStatus writeBinary(std::ostream& out);
    virtual void copy(const MPxData& source) = 0;
    virtual MTypeId typeId() const = 0;
    virtual MString name() const = 0;

private:
    MPxData(const MPxData&) = delete;
    MPxData& operator=(const MPxData&) = delete;
};
