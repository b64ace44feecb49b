// Host-side cost of one played frame: building a mesh of the frame's size through the mesh
// function sets, and the dependency graph's work to carry a new time to a mesh shape.
#include <benchmark/benchmark.h>
#include <fraskelhost/Host.h>
#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MFnUnitAttribute.h>
#include <maya/MIntArray.h>
#include <maya/MPxNode.h>

namespace {

// A strip of triangles over a grid: vertices ~ triangles / 2, one UV per vertex.
struct Frame {
    // Grid points in row-major order, (columns + 1) per row and (rows + 1) rows, all at z = 0.
    MFloatPointArray points;
    MIntArray counts, connects;
    MFloatArray u, v;
    explicit Frame(int triangles) {
        // Columns are fixed at 100, so rows = triangles / 200 by integer division and the triangle
        // count rounds down to a multiple of 200: 1000 gives 5 rows, 606 points and 1000
        // triangles; 50000 gives 250 rows and 25,351 points.
        int columns = 100, rows = triangles / (2 * columns);
        for (int y = 0; y <= rows; ++y)
            for (int x = 0; x <= columns; ++x) {
                points.append(MFloatPoint(float(x), float(y), 0.0f));
                // Each point gets one (u, v) pair, both running from 0 to 1 across the grid, so UV
                // indices equal vertex indices.
                u.append(float(x) / columns);
                v.append(float(y) / rows);
            }
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                // The row stride is columns + 1: a is the cell's lower-left corner, b is to its
                // right, c is one row up and d is up-right.
                int a = y * (columns + 1) + x, b = a + 1, c = a + columns + 1, d = c + 1;
                // Each cell is split into the triangles (a, b, c) and (b, d, c), six connects per
                // cell.
                const int tris[] = {a, b, c, b, d, c};
                for (int t : tris)
                    connects.append(t);
                // Two counts of 3 per cell keep counts in step with the six connects just
                // appended.
                counts.append(3);
                counts.append(3);
            }
    }
};

// Each call makes a new mesh data object, builds the mesh into it and puts the UVs on the mesh's
// first UV set. Every timed call therefore pays for the full creation.
MObject buildMesh(const Frame& f) {
    MFnMeshData dataFn;
    MObject data = dataFn.create();
    MFnMesh mesh;
    // The vertex count comes from the points and the polygon count from counts; the mesh is
    // created under the data object, which is what gets returned.
    mesh.create(int(f.points.length()), int(f.counts.length()), f.points, f.counts, f.connects,
                data);
    MStringArray sets;
    // The UVs go to the first name returned here, so the code needs the new mesh to report at
    // least one UV set.
    mesh.getUVSetNames(sets);
    mesh.setUVs(f.u, f.v, &sets[0]);
    // The face counts and connects are reused as UV counts and UV indices, because there is one UV
    // per vertex in the same order.
    mesh.assignUVs(f.counts, f.connects, &sets[0]);
    return data;
}

// The Frame is built outside the timed loop, so only mesh creation and UV setup are measured.
void BM_MeshBuild(benchmark::State& state) {
    Frame frame(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(buildMesh(frame));
    // This reports the real triangle count after rounding, one count entry per triangle.
    state.counters["triangles"] = double(frame.counts.length());
}
BENCHMARK(BM_MeshBuild)->Arg(1000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// A node whose mesh output follows time without doing any work of its own.
class TimedMesh : public MPxNode {
public:
    // initialize fills inTime and mesh. compute hands out shared, so shared must hold mesh data
    // before the graph is evaluated.
    static MObject inTime, mesh;
    static MObject shared;
    static void* creator() { return new TimedMesh; }
    static MStatus initialize() {
        MFnUnitAttribute unit;
        MFnTypedAttribute typed;
        inTime = unit.create("inTime", "itim", MFnUnitAttribute::kTime, 0.0);
        mesh = typed.create("mesh", "omsh", MFnData::kMesh);
        addAttribute(inTime);
        addAttribute(mesh);
        // With this rule a time change dirties the mesh output, so pulling the mesh after a new
        // time runs compute again.
        return attributeAffects(inTime, mesh);
    }
    // The time is read only so the input gets pulled through the graph. The same shared mesh
    // object is output every time, and the plug is marked clean until the time changes again.
    MStatus compute(const MPlug& plug, MDataBlock& block) override {
        block.inputValue(inTime);
        block.outputValue(mesh).set(shared);
        block.setClean(plug);
        return MS::kSuccess;
    }
};
MObject TimedMesh::inTime, TimedMesh::mesh, TimedMesh::shared;

// Registration and removal must use the same type id and node name that the benchmarks create.
MStatus initBench(MObject obj) {
    return MFnPlugin(obj).registerNode("timedMesh", MTypeId(0x7F301), TimedMesh::creator,
                                       TimedMesh::initialize);
}
MStatus uninitBench(MObject obj) {
    return MFnPlugin(obj).deregisterNode(MTypeId(0x7F301));
}

// Setup is outside the timed loop. The graph is time1.outTime to seq.inTime, then seq.mesh to
// shape.inMesh, and shape.outMesh is read back.
void BM_TimeChangeToMeshShape(benchmark::State& state) {
    fhost::newScene();
    fhost::loadStaticPlugin("bench", initBench, uninitBench);
    // shared is set before any node exists, so the first evaluation already has the 50000-triangle
    // mesh.
    TimedMesh::shared = buildMesh(Frame(50000));
    fhost::createNode("timedMesh", "seq");
    fhost::createNode("mesh", "shape");
    fhost::connect(fhost::findPlug("time1.outTime"), fhost::findPlug("seq.inTime"));
    fhost::connect(fhost::findPlug("seq.mesh"), fhost::findPlug("shape.inMesh"));
    MPlug out = fhost::findPlug("shape.outMesh");
    // t goes up by 1.0 every iteration, so each iteration sets a time different from the one
    // before it.
    double t = 0.0;
    for (auto _ : state) {
        fhost::setCurrentTime(MTime(t += 1.0));
        // Reading the shape's output pulls the evaluation back through seq to time1.
        benchmark::DoNotOptimize(out.asMObject());
    }
    // The plug-in is unloaded first, and shared is then emptied so the static stops holding the
    // mesh data after the run.
    fhost::unloadPlugin("bench");
    TimedMesh::shared = MObject();
}
BENCHMARK(BM_TimeChangeToMeshShape);

// Scene building and evaluation at scale: per-node cost should stay flat as the count grows.
void BM_CreateUnnamedNodes(benchmark::State& state) {
    // The new scene is started inside the timed loop, so each iteration creates exactly range(0)
    // nodes instead of adding to the last ones. The clearing of the previous scene is timed along
    // with it.
    for (auto _ : state) {
        fhost::newScene();
        for (int64_t i = 0; i < state.range(0); ++i)
            fhost::createNode("mesh");
    }
    // This releases the last iteration's nodes.
    fhost::newScene();
    // One item is one node, so items per second shows whether the per-node cost stays flat.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CreateUnnamedNodes)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// A time change pulled through a chain of mesh shapes.
void BM_TimeChangeThroughMeshChain(benchmark::State& state) {
    fhost::newScene();
    fhost::loadStaticPlugin("bench", initBench, uninitBench);
    // A small 1000-triangle mesh keeps the chain length, rather than the mesh size, as the
    // dominant cost.
    TimedMesh::shared = buildMesh(Frame(1000));
    fhost::createNode("timedMesh", "seq");
    fhost::connect(fhost::findPlug("time1.outTime"), fhost::findPlug("seq.inTime"));
    MString from = "seq.mesh";
    // The chain runs seq.mesh to shape0.inMesh, then shape0.outMesh to shape1.inMesh and so on.
    // After the loop, from names the last shape's outMesh.
    for (int64_t i = 0; i < state.range(0); ++i) {
        MString name = "shape";
        // Appending the int to the MString gives the names shape0, shape1, and so on.
        name += static_cast<int>(i);
        fhost::createNode("mesh", name);
        fhost::connect(fhost::findPlug(from), fhost::findPlug(name + ".inMesh"));
        from = name + ".outMesh";
    }
    // Reading the last shape's output pulls the time change through every shape in the chain.
    MPlug out = fhost::findPlug(from);
    double t = 0.0;
    for (auto _ : state) {
        fhost::setCurrentTime(MTime(t += 1.0));
        benchmark::DoNotOptimize(out.asMObject());
    }
    fhost::unloadPlugin("bench");
    // The new scene also drops the chain of shapes before shared is emptied.
    fhost::newScene();
    TimedMesh::shared = MObject();
    // One item is one shape the time change passes through.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TimeChangeThroughMeshChain)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

// This supplies main, which runs the registered benchmarks.
BENCHMARK_MAIN();
