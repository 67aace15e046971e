// Decimates a closed triangle mesh (OFF in, OFF out) to an exact face count with OpenMesh's Decimater.
// The priority is the quadric error plus a squared-edge-length term, so that small triangles in curved places
// (horns, ears, fingers) are thinned out too: those are the ones the coarse integer grid later crushes flat.
// Collapses that would put a vertex in more than max_faces faces, or leave a tiny face, are refused.
//
// An optional weight per vertex (one number a line, in the order of IN.off) scales the priority of collapses
// there, so that a face or a head keeps more triangles than a back or a belly.
//
// usage: decimate IN.off OUT.off FACES [length_weight] [min_aspect] [max_normal_deg] [min_area] [max_faces]
//                 [WEIGHTS.txt]
#include <OpenMesh/Core/IO/MeshIO.hh>
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Core/Geometry/QuadricT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModAspectRatioT.hh>
#include <OpenMesh/Tools/Decimater/ModBaseT.hh>
#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>

#include <cstdio>
#include <cstdlib>
#include <string>

using Mesh = OpenMesh::TriMesh_ArrayKernelT<>;

namespace {

template <class MeshT>
class ModQuadricLengthT : public OpenMesh::Decimater::ModBaseT<MeshT> {
public:
    DECIMATING_MODULE(ModQuadricLengthT, MeshT, QuadricLength);

    explicit ModQuadricLengthT(MeshT& mesh) : Base(mesh, false) {
        Base::mesh().add_property(quadrics_);
        Base::mesh().add_property(weights_);
        for (auto v : mesh.vertices()) mesh.property(weights_, v) = 1.0;
    }
    void set_length_weight(double w) { length_weight_ = w; }
    void set_weight(typename MeshT::VertexHandle v, double w) { Base::mesh().property(weights_, v) = w; }
    ~ModQuadricLengthT() override {
        Base::mesh().remove_property(quadrics_);
        Base::mesh().remove_property(weights_);
    }

    void initialize() override {
        MeshT& m = Base::mesh();
        for (auto v : m.vertices()) m.property(quadrics_, v).clear();
        for (auto f : m.faces()) {
            auto it = m.cfv_iter(f);
            const auto h0 = *it++, h1 = *it++, h2 = *it;
            const OpenMesh::Vec3d p0 = OpenMesh::vector_cast<OpenMesh::Vec3d>(m.point(h0));
            const OpenMesh::Vec3d p1 = OpenMesh::vector_cast<OpenMesh::Vec3d>(m.point(h1));
            const OpenMesh::Vec3d p2 = OpenMesh::vector_cast<OpenMesh::Vec3d>(m.point(h2));
            OpenMesh::Vec3d n = (p1 - p0) % (p2 - p0);
            const double twice_area = n.norm();
            if (twice_area <= 1e-30) continue;
            n /= twice_area;
            OpenMesh::Geometry::Quadricd q(n[0], n[1], n[2], -(p0 | n));
            q *= 0.5 * twice_area;
            m.property(quadrics_, h0) += q;
            m.property(quadrics_, h1) += q;
            m.property(quadrics_, h2) += q;
        }
    }

    float collapse_priority(const CollapseInfo& ci) override {
        auto q = Base::mesh().property(quadrics_, ci.v0);
        q += Base::mesh().property(quadrics_, ci.v1);
        const double length2 = (ci.p1 - ci.p0).sqrnorm();
        const double w = 0.5 * (Base::mesh().property(weights_, ci.v0) + Base::mesh().property(weights_, ci.v1));
        return float(w * (q(OpenMesh::vector_cast<OpenMesh::Vec3d>(ci.p1)) + length_weight_ * length2));
    }

    void postprocess_collapse(const CollapseInfo& ci) override {
        Base::mesh().property(quadrics_, ci.v1) += Base::mesh().property(quadrics_, ci.v0);
    }

private:
    double length_weight_ = 0.0;
    OpenMesh::VPropHandleT<OpenMesh::Geometry::Quadricd> quadrics_;
    OpenMesh::VPropHandleT<double> weights_;
};

// Binary: the surviving vertex stays in at most max_faces faces and no face around it gets smaller than min_area.
template <class MeshT>
class ModGridSafeT : public OpenMesh::Decimater::ModBaseT<MeshT> {
public:
    DECIMATING_MODULE(ModGridSafeT, MeshT, GridSafe);

    explicit ModGridSafeT(MeshT& mesh) : Base(mesh, true) {}
    void set_limits(int max_faces, double min_area) {
        max_faces_ = max_faces;
        min_area_ = min_area;
    }

    float collapse_priority(const CollapseInfo& ci) override {
        MeshT& m = Base::mesh();
        int shared = (ci.fl.is_valid() ? 1 : 0) + (ci.fr.is_valid() ? 1 : 0);
        int faces = int(m.valence(ci.v0)) + int(m.valence(ci.v1)) - 2 * shared;
        // valence counts edges; on a closed surface that equals the face count
        if (m.is_boundary(ci.v0) || m.is_boundary(ci.v1)) faces -= 1;
        if (faces > max_faces_) return float(Base::ILLEGAL_COLLAPSE);
        for (auto f : m.vf_range(ci.v0)) {
            if (f == ci.fl || f == ci.fr) continue;
            OpenMesh::Vec3d p[3];
            int k = 0;
            for (auto v : m.fv_range(f))
                p[k++] = OpenMesh::vector_cast<OpenMesh::Vec3d>(v == ci.v0 ? ci.p1 : m.point(v));
            if (0.5 * ((p[1] - p[0]) % (p[2] - p[0])).norm() < min_area_) return float(Base::ILLEGAL_COLLAPSE);
        }
        return float(Base::LEGAL_COLLAPSE);
    }

private:
    int max_faces_ = 16;
    double min_area_ = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s IN.off OUT.off FACES [length_weight] [min_aspect] [max_normal_deg] "
                             "[min_area] [max_faces]\n", argv[0]);
        return 2;
    }
    const size_t target = std::strtoul(argv[3], nullptr, 10);
    const double length_weight = argc > 4 ? std::atof(argv[4]) : 0.0;
    const double min_aspect = argc > 5 ? std::atof(argv[5]) : 5.0;
    const double max_normal_deg = argc > 6 ? std::atof(argv[6]) : 60.0;
    const double min_area = argc > 7 ? std::atof(argv[7]) : 0.0;
    const int max_faces = argc > 8 ? std::atoi(argv[8]) : 16;

    Mesh mesh;
    OpenMesh::IO::Options opt;
    if (!OpenMesh::IO::read_mesh(mesh, argv[1], opt)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    OpenMesh::Decimater::DecimaterT<Mesh> decimater(mesh);
    OpenMesh::Decimater::ModHandleT<ModQuadricLengthT<Mesh>> quadric;
    OpenMesh::Decimater::ModHandleT<ModGridSafeT<Mesh>> grid_safe;
    OpenMesh::Decimater::ModAspectRatioT<Mesh>::Handle aspect;
    OpenMesh::Decimater::ModNormalFlippingT<Mesh>::Handle flipping;
    decimater.add(quadric);
    decimater.add(grid_safe);
    decimater.add(aspect);
    decimater.add(flipping);
    decimater.module(quadric).set_length_weight(length_weight);
    decimater.module(grid_safe).set_limits(max_faces, min_area);
    decimater.module(aspect).set_aspect_ratio(min_aspect);
    decimater.module(flipping).set_max_normal_deviation(max_normal_deg);
    if (argc > 9) {
        FILE* wf = std::fopen(argv[9], "r");
        if (!wf) {
            std::fprintf(stderr, "cannot read %s\n", argv[9]);
            return 1;
        }
        double w = 1.0;
        for (auto v : mesh.vertices()) {
            if (std::fscanf(wf, "%lf", &w) != 1) {
                std::fprintf(stderr, "%s: too few weights\n", argv[9]);
                return 1;
            }
            decimater.module(quadric).set_weight(v, w);
        }
        std::fclose(wf);
    }
    if (!decimater.initialize()) {
        std::fprintf(stderr, "decimater failed to initialise\n");
        return 1;
    }
    decimater.decimate_to_faces(0, target);
    mesh.garbage_collection();
    if (!OpenMesh::IO::write_mesh(mesh, argv[2], OpenMesh::IO::Options(), 10)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%zu vertices %zu faces\n", size_t(mesh.n_vertices()), size_t(mesh.n_faces()));
    return mesh.n_faces() == target ? 0 : 3;
}
