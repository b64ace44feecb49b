/*
 * Turns a numbered sequence of OBJ files into a mesh output that follows the time input, as a host
 * dependency node. initialize builds the thirteen attributes from a table and declares which
 * inputs dirty Mesh and ClearCache. On a Mesh request, InTime is mapped through StartFrame,
 * StopFrame and DisplayFrame to a frame number, and the frame's file name is built from Filename.
 * The geometry then comes either from the ObjCache plug-in data or from the OBJ reader, and in the
 * second case it is stored in a fresh cache object. buildMesh turns the geometry into triangle
 * arrays and writes a new mesh to Mesh, while a ClearCache request swaps in an empty cache.
 */
#include "kvt_ObjSeqLoader.h"

#include "kvt_ObjSeqCacheData.h"
#include "kvt_frameNaming.h"
#include "kvt_statusCheck.h"
#include "nvio/nvobjreader.h"

#include <maya/MDGContext.h>
#include <maya/MDataHandle.h>
#include <maya/MFnAttribute.h>
#include <maya/MFnData.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MFnUnitAttribute.h>
#include <maya/MGlobal.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>

#include <cstdio>
#include <new>
#include <string>

const MTypeId kvt_ObjSeqLoader::id(1090857);
const MString kvt_ObjSeqLoader::typeName("kvtObjSequence");

MObject kvt_ObjSeqLoader::Filename;
MObject kvt_ObjSeqLoader::PaddingChar;
MObject kvt_ObjSeqLoader::LeadingZeros;
MObject kvt_ObjSeqLoader::PaddingSize;
MObject kvt_ObjSeqLoader::InTime;
MObject kvt_ObjSeqLoader::EnableCaching;
MObject kvt_ObjSeqLoader::StartFrame;
MObject kvt_ObjSeqLoader::StopFrame;
MObject kvt_ObjSeqLoader::DisplayFrame;
MObject kvt_ObjSeqLoader::Mesh;
MObject kvt_ObjSeqLoader::ObjCache;
MObject kvt_ObjSeqLoader::ClearCacheIn;
MObject kvt_ObjSeqLoader::ClearCache;

const MString kvt_ObjSeqLoader::FilenameLongName("Filename");
const MString kvt_ObjSeqLoader::FilenameShortName("ifnm");
const MString kvt_ObjSeqLoader::PaddingCharLongName("PaddingChar");
const MString kvt_ObjSeqLoader::PaddingCharShortName("ipac");
const MString kvt_ObjSeqLoader::LeadingZerosLongName("LeadingZeros");
const MString kvt_ObjSeqLoader::LeadingZerosShortName("ipab");
const MString kvt_ObjSeqLoader::PaddingSizeLongName("PaddingSize");
const MString kvt_ObjSeqLoader::PaddingSizeShortName("ipas");
const MString kvt_ObjSeqLoader::InTimeLongName("InTime");
const MString kvt_ObjSeqLoader::InTimeShortName("itim");
const MString kvt_ObjSeqLoader::EnableCachingLongName("EnableCaching");
const MString kvt_ObjSeqLoader::EnableCachingShortName("ieca");
const MString kvt_ObjSeqLoader::StartFrameLongName("StartFrame");
const MString kvt_ObjSeqLoader::StartFrameShortName("idas");
const MString kvt_ObjSeqLoader::StopFrameLongName("StopFrame");
const MString kvt_ObjSeqLoader::StopFrameShortName("idae");
const MString kvt_ObjSeqLoader::DisplayFrameLongName("DisplayFrame");
const MString kvt_ObjSeqLoader::DisplayFrameShortName("itst");
const MString kvt_ObjSeqLoader::MeshLongName("Mesh");
const MString kvt_ObjSeqLoader::MeshShortName("omsh");
const MString kvt_ObjSeqLoader::ObjCacheLongName("Obj-Cache");
const MString kvt_ObjSeqLoader::ObjCacheShortName("ocac");
const MString kvt_ObjSeqLoader::ClearCacheInLongName("ClearCacheIn");
const MString kvt_ObjSeqLoader::ClearCacheInShortName("occi");
const MString kvt_ObjSeqLoader::ClearCacheLongName("ClearCache");
const MString kvt_ObjSeqLoader::ClearCacheShortName("occc");

namespace {

// Every failing path of getFrameGeometry returns this one shared empty geometry, so callers never
// get a null reference; it is made once, on the first call.
const kvt_frameGeometryRef& emptyGeometry() {
    static const kvt_frameGeometryRef empty = std::make_shared<const kvt_frameGeometry>();
    return empty;
}

// getFrameGeometry accepts a null status pointer, so a code is written only when the caller passed
// one.
void setStatus(MStatus* status, MStatus::MStatusCode code) {
    if (status != nullptr) *status = code;
}

} // namespace

kvt_ObjSeqLoader::kvt_ObjSeqLoader() = default;
kvt_ObjSeqLoader::~kvt_ObjSeqLoader() = default;

// The host calls this factory for each new node; an allocation exception becomes a null result
// instead of propagating into the host.
void* kvt_ObjSeqLoader::creator() {
    try {
        return new kvt_ObjSeqLoader;
    } catch (const std::exception&) { // allocation: bad_alloc, length_error
        return nullptr;
    }
}

namespace {

// How an attribute is created: the function set and the data type passed to it.
enum class AttributeKind { String, Mesh, CacheData, Bool, Int, Time };

// A flag the row leaves Unset is never set and keeps the host's default.
enum Flag : char { Unset, Off, On };

// One row of the attribute table: where the created handle is stored, its names, its kind, a
// default and six flags. Only the Time, Bool and Int kinds pass defaultValue on; the typed kinds
// ignore it.
struct AttributeRow {
    MObject* attribute;
    const MString* longName;
    const MString* shortName;
    AttributeKind kind;
    double defaultValue;
    Flag connectable, keyable, readable, writable, storable, hidden;
};

// Must run after the row's create call, because each setter acts on whatever attribute the
// function set currently holds.
void applyFlags(MFnAttribute& fn, const AttributeRow& row) {
    if (row.connectable != Unset) fn.setConnectable(row.connectable == On);
    if (row.keyable != Unset) fn.setKeyable(row.keyable == On);
    if (row.readable != Unset) fn.setReadable(row.readable == On);
    if (row.writable != Unset) fn.setWritable(row.writable == On);
    if (row.storable != Unset) fn.setStorable(row.storable == On);
    if (row.hidden != Unset) fn.setHidden(row.hidden == On);
}

using K = AttributeKind;

// Creates the row's attribute with the function set of its kind and returns that function set,
// which then holds the new attribute.
MFnAttribute& createAttribute(const AttributeRow& row, MFnTypedAttribute& typedFn,
                              MFnUnitAttribute& unitFn, MFnNumericAttribute& numericFn) {
    // Bool and Int leave the switch and share the numeric creation below it. String and Mesh share
    // the typed path and differ only in data type. The same three function sets are reused for
    // every row, and each create rebinds its set to the new attribute.
    switch (row.kind) {
    case K::String:
    case K::Mesh:
        *row.attribute = typedFn.create(*row.longName, *row.shortName,
                                        row.kind == K::String ? MFnData::kString : MFnData::kMesh,
                                        MObject::kNullObj);
        return typedFn;
    case K::CacheData:
        *row.attribute = typedFn.create(*row.longName, *row.shortName, kvt_ObjSeqCacheData::id,
                                        MObject::kNullObj);
        return typedFn;
    case K::Time:
        *row.attribute =
            unitFn.create(*row.longName, *row.shortName, MFnUnitAttribute::kTime, row.defaultValue);
        return unitFn;
    case K::Bool:
    case K::Int:
        break;
    }
    *row.attribute = numericFn.create(
        *row.longName, *row.shortName,
        row.kind == K::Bool ? MFnNumericData::kBoolean : MFnNumericData::kInt, row.defaultValue);
    return numericFn;
}

} // namespace

// Runs once when the type is registered. Every row is added before any attributeAffects call, so
// each dependency names attributes that already belong to the node.
MStatus kvt_ObjSeqLoader::initialize() {
    // The thirteen attributes in the order the node adds them, as in README's table.
    const AttributeRow rows[] = {
        // attribute, long and short name, kind, default,
        //   connectable, keyable, readable, writable, storable, hidden
        {&Filename, &FilenameLongName, &FilenameShortName, K::String, 0.0, //
         On, Off, On, On, On, Unset},
        {&PaddingChar, &PaddingCharLongName, &PaddingCharShortName, K::String, 0.0, //
         On, Off, On, On, On, Unset},
        {&LeadingZeros, &LeadingZerosLongName, &LeadingZerosShortName, K::Bool, 0.0, //
         Unset, Unset, Off, On, On, Unset},
        {&PaddingSize, &PaddingSizeLongName, &PaddingSizeShortName, K::Int, 0.0, //
         On, On, On, On, On, Unset},
        {&InTime, &InTimeLongName, &InTimeShortName, K::Time, 1.0, //
         Unset, On, Off, On, Unset, On},
        {&EnableCaching, &EnableCachingLongName, &EnableCachingShortName, K::Bool, 0.0, //
         Unset, Off, Off, On, Unset, Off},
        {&StartFrame, &StartFrameLongName, &StartFrameShortName, K::Int, 0.0, //
         Unset, Off, Off, On, On, Off},
        {&StopFrame, &StopFrameLongName, &StopFrameShortName, K::Int, 0.0, //
         Unset, Off, Off, On, On, Off},
        {&DisplayFrame, &DisplayFrameLongName, &DisplayFrameShortName, K::Int, 0.0, //
         Unset, Off, Off, On, On, Off},
        {&Mesh, &MeshLongName, &MeshShortName, K::Mesh, 0.0, //
         On, Off, On, On, Off, On},
        {&ObjCache, &ObjCacheLongName, &ObjCacheShortName, K::CacheData, 0.0, //
         Off, Off, On, On, On, On},
        {&ClearCacheIn, &ClearCacheInLongName, &ClearCacheInShortName, K::Bool, 0.0, //
         Off, Off, Off, On, Off, On},
        {&ClearCache, &ClearCacheLongName, &ClearCacheShortName, K::Bool, 0.0, //
         Off, Off, On, Off, Off, On},
    };

    // The statuses of creation and flag calls are not examined: the host reports its own failures.
    MFnTypedAttribute typedFn;
    MFnUnitAttribute unitFn;
    MFnNumericAttribute numericFn;
    for (const AttributeRow& row : rows) {
        // createAttribute returns the function set that now holds the new attribute, so the flags
        // land on it before addAttribute registers the handle written through row.attribute.
        applyFlags(createAttribute(row, typedFn, unitFn, numericFn), row);
        addAttribute(*row.attribute);
    }

    struct Dependency {
        const MObject* input;
        const MObject* output;
        const char* text;
    };
    // Each naming, time and window input dirties Mesh. EnableCaching and ObjCache are not listed,
    // so changing them alone does not re-evaluate Mesh. ClearCacheIn dirties ClearCache, and
    // evaluating ClearCache empties the cache.
    const Dependency dependencies[] = {
        {&Filename, &Mesh, "Error AttribAffects Filename"},
        {&InTime, &Mesh, "Error AttribAffects Time"},
        {&PaddingSize, &Mesh, "Error AttribAffects Padding Size"},
        {&PaddingChar, &Mesh, "Error AttribAffects Padding Char"},
        {&LeadingZeros, &Mesh, "Error AttribAffects Padding Bool"},
        {&StartFrame, &Mesh, "Error I_attributeDataStart Mesh"},
        {&StopFrame, &Mesh, "Error I_attributeDataEnd Mesh"},
        {&DisplayFrame, &Mesh, "Error I_attributeTimeStart Mesh"},
        {&ClearCacheIn, &ClearCache, "Error I_attributeTimeStart Mesh"},
    };
    for (const Dependency& dep : dependencies)
        kvt_checkStatus(attributeAffects(*dep.input, *dep.output), dep.text);

    // Success is returned whatever the affects calls reported; only kvt_checkStatus sees those
    // statuses.
    return MStatus::kSuccess;
}

// Resets each of the thirteen static handles to null. An attribute added to the table must also be
// listed here.
void kvt_ObjSeqLoader::releaseAttributes() {
    MObject* const all[] = {&Filename,      &PaddingChar,  &LeadingZeros, &PaddingSize,  &InTime,
                            &EnableCaching, &StartFrame,   &StopFrame,    &DisplayFrame, &Mesh,
                            &ObjCache,      &ClearCacheIn, &ClearCache};
    for (MObject* attribute : all)
        *attribute = MObject::kNullObj;
}

// Gives each new node an empty cache object on ObjCache through the normal-context data block. If
// an allocation fails here, getFrameGeometry creates the object when it first finds ObjCache
// empty.
void kvt_ObjSeqLoader::postConstructor() {
    try {
        MDataBlock data = forceCache(MDGContext::fsNormal);
        MFnPluginData dataFn;
        MObject cache = dataFn.create(kvt_ObjSeqCacheData::id);
        MDataHandle cacheHandle = data.outputValue(ObjCache);
        cacheHandle.set(cache);
    } catch (const std::exception&) { // allocation: bad_alloc, length_error
        // The frame lookup makes the missing cache object on first use.
    }
}

// evaluate may allocate while reading and converting a frame; an allocation exception is reported
// with the plug's name and returned as kInsufficientMemory.
MStatus kvt_ObjSeqLoader::compute(const MPlug& plug, MDataBlock& data) {
    try {
        return evaluate(plug, data);
    } catch (const std::exception&) { // allocation: bad_alloc, length_error
        MGlobal::displayError("Not enough memory to evaluate " + plug.name());
        return MStatus::kInsufficientMemory;
    }
}

MStatus kvt_ObjSeqLoader::evaluate(const MPlug& plug, MDataBlock& data) {
    MStatus stat;
    // Only Mesh and ClearCache are computed here; any other plug is refused with
    // kUnknownParameter.
    if (plug != Mesh && plug != ClearCache) {
        MGlobal::displayError("Fuckin Not the Right Mesh Error");
        return MStatus::kUnknownParameter;
    }
    if (plug == Mesh) {
        // EnableCaching decides both whether the cache is searched and whether a newly read frame
        // is stored.
        const bool cachingEnabled = data.inputValue(EnableCaching).asBool();
        const kvt_frameGeometryRef geom = getFrameGeometry(data, cachingEnabled, &stat);
        kvt_checkStatus(stat, "Error checking Cache");
        // The plug is still marked clean on failure, so Mesh keeps its previous value until an
        // input changes. A time outside the window ends here with kInvalidParameter. A failed read
        // with caching off does not: its status stays successful, so an empty mesh is built.
        if (!stat) {
            data.setClean(plug);
            return MStatus::kUnknownParameter;
        }
        buildMesh(*geom, data);
    } else {
        clearCache(data);
    }
    data.setClean(plug);
    return MStatus::kSuccess;
}

// InTime is taken in the scene's UI unit and mapped through the window. For example, with
// StartFrame 1, StopFrame 50 and DisplayFrame 10, time 10 gives frame 1, time 59 gives frame 50,
// and time 60 gives -1.
int kvt_ObjSeqLoader::getFrameNumber(MDataBlock& data) {
    const MTime time = data.inputValue(InTime).asTime();
    const double sceneTime = time.as(MTime::uiUnit());
    const int start = data.inputValue(StartFrame).asInt();
    const int stop = data.inputValue(StopFrame).asInt();
    const int display = data.inputValue(DisplayFrame).asInt();
    return kvt::frameForTime(sceneTime, start, stop, display);
}

MStatus kvt_ObjSeqLoader::getFrameFileName(MDataBlock& data, MString& fileName) {
    const MString pattern = data.inputValue(Filename).asString();
    if (pattern.length() == 0) return MStatus::kFailure;
    const MString paddingChar = data.inputValue(PaddingChar).asString();
    const bool leadingZeros = data.inputValue(LeadingZeros).asBool();
    const int paddingSize = data.inputValue(PaddingSize).asInt();
    const int frame = getFrameNumber(data);
    // A negative frame means the time lies outside the window, and fileName is left as it was.
    if (frame < 0) return MStatus::kInvalidParameter;

    // Only the first character of PaddingChar is used. An empty PaddingChar gives '\0', and
    // substituteFrame then returns the pattern unchanged, so every frame reads the same file. For
    // example, "mesh.####.obj" with '#', frame 7, LeadingZeros on and PaddingSize 4 gives
    // "mesh.0007.obj".
    const char placeholder = paddingChar.length() > 0 ? paddingChar.asChar()[0] : '\0';
    const std::string name = kvt::substituteFrame(pattern.asChar(), pattern.length(), placeholder,
                                                  kvt::frameText(frame, leadingZeros, paddingSize));
    // The length is passed explicitly, so the MString takes exactly the bytes that were built.
    fileName = MString(name.c_str(), static_cast<int>(name.size()));
    return MStatus::kSuccess;
}

// The order is: frame number, cache object, file name, cache lookup, file read, and finally
// storing into a new cache object.
kvt_frameGeometryRef kvt_ObjSeqLoader::getFrameGeometry(MDataBlock& data, bool cachingEnabled,
                                                        MStatus* status) {
    const int frame = getFrameNumber(data);

    MStatus inputStatus;
    MDataHandle cacheHandle = data.inputValue(ObjCache, &inputStatus);
    kvt_checkStatus(inputStatus, "error getting InputValue");
    if (!inputStatus) {
        MGlobal::displayError("Error Getting inptvalue");
        setStatus(status, MStatus::kFailure);
        return emptyGeometry();
    }
    // ObjCache holds no object when postConstructor could not create one, so an empty cache object
    // is installed here.
    if (cacheHandle.data() == MObject::kNullObj) {
        cacheHandle.set(static_cast<MPxData*>(new kvt_ObjSeqCacheData));
        cacheHandle.setClean();
    }
    // A null cast result is reported and yields the empty geometry with kFailure.
    kvt_ObjSeqCacheData* current = kvt_ObjSeqCacheData::cast(cacheHandle.asPluginData());
    if (current == nullptr) {
        MGlobal::displayError("SequenceData is NULL");
        setStatus(status, MStatus::kFailure);
        return emptyGeometry();
    }

    // A cached frame counts only for the file it was read from, so the name comes first; a
    // Filename that no longer names a file finds nothing in the cache either.
    MString fileName;
    const MStatus nameStatus = getFrameFileName(data, fileName);
    // The name's own failure code is passed through. Only an empty Filename (kFailure) raises a
    // warning; a time outside the window returns quietly.
    if (!nameStatus) {
        if (status != nullptr) *status = nameStatus;
        if (nameStatus == MStatus::kFailure) MGlobal::displayWarning("No Filename for ObjLoad");
        return emptyGeometry();
    }
    const std::string name(fileName.asChar(), fileName.length());
    // A hit needs caching on and a record whose stored file name equals this one; the shared
    // geometry is then returned without reading the file.
    if (cachingEnabled) {
        kvt_frameGeometryRef hit = current->getFrameCache()->findShared(frame, name);
        if (hit) return hit;
    }
    // nameStatus is a success here; the later failure paths overwrite it.
    if (status != nullptr) *status = nameStatus;
    if (fileName.length() == 0) {
        MGlobal::displayError("No Filename set for ObjSequence Import");
        setStatus(status, MStatus::kUnknownParameter);
        return emptyGeometry();
    }

    std::shared_ptr<kvt_frameGeometry> loaded = std::make_shared<kvt_frameGeometry>();
    if (!loadObjFrame(fileName, loaded.get())) {
        // Reported with caching off too; the node then still shows an empty mesh.
        MGlobal::displayError("Error Reading File");
        // With caching off the status stays successful, so evaluate builds an empty mesh instead
        // of failing.
        if (cachingEnabled) setStatus(status, MStatus::kFailure);
        return emptyGeometry();
    }
    // The same immutable object is both returned and, with caching on, stored, so the cache and
    // the caller share it.
    kvt_frameGeometryRef result = std::move(loaded);
    if (!cachingEnabled) return result;

    // The stored cache object is never changed in place: a new one lists the old frames (shared,
    // not copied) plus this one and replaces it. A frame read from another file than the one
    // cached under its number takes that entry over.
    MFnPluginData dataFn;
    MObject nextObject = dataFn.create(kvt_ObjSeqCacheData::id);
    kvt_ObjSeqCacheData* next = kvt_ObjSeqCacheData::cast(dataFn.data());
    // If the new object cannot be cast, the frame is still returned but left uncached, and
    // ObjCache keeps the old object.
    if (next != nullptr) {
        next->setFrameCache(*current->getFrameCache());
        // store replaces an entry already cached under this number at its position. For example,
        // frame 5 from a.obj is replaced by frame 5 from b.obj.
        next->getFrameCache()->store(kvt_cacheDataSet(result, frame, name));
        MDataHandle cacheOut = data.outputValue(ObjCache);
        // Setting the output makes the new object the node's ObjCache value; the old object's
        // frames stay shared with it.
        cacheOut.set(nextObject);
        cacheOut.setClean();
    }
    return result;
}

// The reader fills the geometry's vectors directly. On failure, the reader's error text, or a
// generic line when it has none, goes to standard output; status otherwise keeps its default
// success.
MStatus kvt_ObjSeqLoader::loadObjFrame(MString fileName, kvt_frameGeometry* geometry) {
    nvObjReader reader;
    MStatus status;
    if (!reader.read(fileName.asChar(), geometry->vertexCount, geometry->indices,
                     geometry->positions, geometry->normals, geometry->tangents,
                     geometry->binormals, geometry->texCoords)) {
        const std::string& reason = reader.getLastError();
        if (reason.empty())
            std::printf("%s: cannot be read\n", fileName.asChar());
        else
            std::printf("%s\n", reason.c_str());
        std::fflush(stdout);
        status = MStatus::kNotFound;
    }
    return status;
}

// Replaces ObjCache with a fresh empty cache object, so no frame cached earlier can be found by
// the next lookup. The ClearCache output itself is never set, and evaluate marks it clean.
MStatus kvt_ObjSeqLoader::clearCache(MDataBlock& data) {
    MDataHandle cacheOut = data.outputValue(ObjCache);
    MFnPluginData dataFn;
    MObject empty = dataFn.create(kvt_ObjSeqCacheData::id);
    cacheOut.set(empty);
    return MStatus::kSuccess;
}

namespace {

// Grows an array by count elements; false (array unchanged) when the host cannot.
template <class Array> bool growBy(Array& array, size_t count, unsigned& base) {
    base = array.length();
    const uint64_t want = uint64_t(base) + count;
    if (want > 0xFFFFFFFFu) return false;
    return array.setLength(static_cast<unsigned>(want)) && array.length() == want;
}

} // namespace

// buildMesh passes empty arrays, so every base is 0 there.
MStatus kvt_ObjSeqLoader::fillMeshArrays(const kvt_frameGeometry& geometry,
                                         MFloatPointArray& mPoints, MIntArray& polyCounts,
                                         MIntArray& polyConn, MIntArray& uvCount,
                                         MFloatArray& uArray, MFloatArray& vArray,
                                         MIntArray& uvID) {
    uArray.clear();
    vArray.clear();

    const float* p = geometry.positions.data();
    // Three floats make one point, so a trailing partial triple is dropped by the division. Each
    // point gets w = 1.
    const size_t numPoints = geometry.positions.size() / 3;
    unsigned base = 0;
    if (growBy(mPoints, numPoints, base)) {
        for (size_t i = 0; i < numPoints; ++i, p += 3)
            mPoints[base + unsigned(i)] = MFloatPoint(p[0], p[1], p[2], 1.0f);
    }

    const float* uv = geometry.texCoords.data();
    const size_t numUVs = geometry.texCoords.size() / 2;
    unsigned uBase = 0, vBase = 0;
    if (growBy(uArray, numUVs, uBase) && growBy(vArray, numUVs, vBase)) {
        for (size_t i = 0; i < numUVs; ++i, uv += 2) {
            uArray[uBase + unsigned(i)] = uv[0];
            vArray[vBase + unsigned(i)] = uv[1];
        }
    }

    // Writes the float count of texCoords and then vertexCount to standard output.
    std::printf("%lu\n", static_cast<unsigned long>(geometry.texCoords.size()));
    std::fflush(stdout);
    std::printf("%lu\n", static_cast<unsigned long>(geometry.vertexCount));
    std::fflush(stdout);

    const int32_t* corner = geometry.indices.data();
    // Every polygon is a triangle, and UV ids equal vertex ids because the geometry holds one u, v
    // pair per vertex. For example, the triangle (4, 5, 6) adds count 3 and both polyConn and uvID
    // 4, 5, 6.
    const size_t numTriangles = geometry.indices.size() / 3;
    unsigned countBase = 0, connBase = 0, uvCountBase = 0, uvIdBase = 0;
    if (growBy(polyCounts, numTriangles, countBase) &&
        growBy(polyConn, numTriangles * 3, connBase) &&
        growBy(uvCount, numTriangles, uvCountBase) && growBy(uvID, numTriangles * 3, uvIdBase)) {
        for (size_t t = 0; t < numTriangles; ++t, corner += 3) {
            const unsigned c = unsigned(t) * 3;
            polyCounts[countBase + unsigned(t)] = 3;
            uvCount[uvCountBase + unsigned(t)] = 3;
            for (unsigned k = 0; k < 3; ++k) {
                polyConn[connBase + c + k] = corner[k];
                uvID[uvIdBase + c + k] = corner[k];
            }
        }
    }
    // Success is returned even when a grow fails and its arrays are left short.
    return MStatus::kSuccess;
}

void kvt_ObjSeqLoader::buildMesh(const kvt_frameGeometry& geometry, MDataBlock& data) {
    MFloatPointArray mPoints;
    MIntArray polyCounts, polyConn, uvCount, uvID;
    MFloatArray uArray, vArray;
    fillMeshArrays(geometry, mPoints, polyCounts, polyConn, uvCount, uArray, vArray, uvID);

    MStatus st;
    MFnMeshData meshDataFn;
    // The mesh data object is the parent that MFnMesh::create fills; it is what is finally written
    // to Mesh.
    MObject meshDataObj = meshDataFn.create(&st);
    kvt_checkStatus(st, "Error Creating meshDataObj");

    // The same divisions as in fillMeshArrays, so the counts match the arrays' lengths.
    const unsigned numVertices = static_cast<unsigned>(geometry.positions.size() / 3);
    const unsigned numPolygons = static_cast<unsigned>(geometry.indices.size() / 3);
    MFnMesh newGeoMesh;
    newGeoMesh.create(static_cast<int>(numVertices), static_cast<int>(numPolygons), mPoints,
                      polyCounts, polyConn, meshDataObj, &st);
    kvt_checkStatus(st, "Error Creating newGeoMesh");

    newGeoMesh.numUVSets(&st);
    kvt_checkStatus(st, "Error getNumUvsets");
    MStringArray UVsetArr;
    st = newGeoMesh.getUVSetNames(UVsetArr);
    kvt_checkStatus(st, "Error set Uvs");
    // Without a named set the UVs go to the mesh's current one.
    const MString* uvSet = UVsetArr.length() > 0 ? &UVsetArr[0] : nullptr;
    // The UV values are set before assignUVs indexes them per face corner through uvCount and
    // uvID.
    st = newGeoMesh.setUVs(uArray, vArray, uvSet);
    kvt_checkStatus(st, "Error set Uvs");
    newGeoMesh.numUVSets(&st);
    kvt_checkStatus(st, "Error getNumUvsets");
    st = newGeoMesh.assignUVs(uvCount, uvID, uvSet);
    kvt_checkStatus(st, "Error assigning Uvs");

    // Writes the new mesh to the output; evaluate then marks Mesh clean.
    MDataHandle walkHandle = data.outputValue(Mesh, &st);
    walkHandle.set(meshDataObj);
}
