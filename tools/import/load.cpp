/*
 * Reads a mesh file through assimp in two passes and copies the scene out as separate triangle
 * meshes with their node transforms applied. Plain file checks come first, so a directory, an
 * unopenable file or an empty one gets its own message. The first pass leaves polygons whole while
 * shared corners are looked for; the second triangulates the scene the importer still holds. A
 * recursive walk from the root node then appends one mesh for each placement, looking up the
 * shared-corner flag by the scene's mesh index.
 */
#include "tools/import/load.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

namespace pocket3d::import {

namespace {

// The multiplication makes the result depend on order as well as value. The float's bits are
// hashed, so 0.0 and -0.0 give different results although they compare equal.
std::uint64_t mix(std::uint64_t h, float v)
{
    return (h ^ std::bit_cast<std::uint32_t>(v)) * 1099511628211ull;
}

// Everything but the position, hashed: vertices that differ here were split for an attribute.
std::uint64_t attribute_hash(const aiMesh& mesh, unsigned v)
{
    // A mesh with no normals, coordinates or colours gives this start value for each vertex, so
    // none of them look split.
    std::uint64_t h = 1469598103934665603ull;
    if (mesh.mNormals)
        for (int k = 0; k < 3; ++k) h = mix(h, mesh.mNormals[v][static_cast<unsigned>(k)]);
    for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c)
        if (mesh.mTextureCoords[c])
            for (int k = 0; k < 3; ++k) h = mix(h, mesh.mTextureCoords[c][v][static_cast<unsigned>(k)]);
    for (unsigned c = 0; c < AI_MAX_NUMBER_OF_COLOR_SETS; ++c)
        if (mesh.mColors[c]) {
            const aiColor4D& col = mesh.mColors[c][v];
            h = mix(mix(mix(mix(h, col.r), col.g), col.b), col.a);
        }
    return h;
}

void add_node(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, const std::vector<bool>& corner_copies,
              Source& source)
{
    // The node's own transform applies to a point first, then its ancestors'.
    const aiMatrix4x4 transform = parent * node.mTransformation;
    // A mirroring transform turns the winding inside out: put it back.
    const bool mirrored = transform.Determinant() < 0;
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        // corner_copies has one entry for each scene mesh, so this bound protects both lookups
        // below.
        if (node.mMeshes[i] >= scene.mNumMeshes) continue;
        const aiMesh& mesh = *scene.mMeshes[node.mMeshes[i]];
        SourceMesh out;
        out.corner_copies = corner_copies[node.mMeshes[i]];
        out.positions.reserve(mesh.mNumVertices);
        out.attributes.reserve(mesh.mNumVertices);
        // Positions and attributes stay parallel. Normals are hashed as stored, untransformed,
        // since the hash only serves to tell vertices of one mesh apart.
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            const aiVector3D p = transform * mesh.mVertices[v];
            out.positions.push_back({p.x, p.y, p.z});
            out.attributes.push_back(attribute_hash(mesh, v));
        }
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            // Triangulated polygons have three corners; points and lines have fewer and draw no face.
            if (face.mNumIndices != 3) continue;
            // The indices need no offset, because each placement keeps its own vertex array.
            std::array<std::uint32_t, 3> t = {face.mIndices[0], face.mIndices[1], face.mIndices[2]};
            if (mirrored) std::swap(t[1], t[2]);
            out.triangles.push_back(t);
        }
        source.meshes.push_back(std::move(out));
    }
    for (unsigned c = 0; c < node.mNumChildren; ++c)
        if (node.mChildren[c]) add_node(scene, *node.mChildren[c], transform, corner_copies, source);
}

std::string first_line(std::string s)
{
    const std::size_t end = s.find_first_of("\r\n");
    if (end != std::string::npos) s.resize(end);
    while (!s.empty() && (s.back() == ' ' || s.back() == ',')) s.pop_back();
    return s.empty() ? "assimp cannot read it" : s;
}

}  // namespace

std::string load_mesh_file(const std::string& path, Source& source)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined falls through to
    // fopen, which supplies the reason.
    if (fs::is_directory(path, ec)) return "is a directory, not a mesh file";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::string("cannot open: ") + std::strerror(errno);
    const int first = std::fgetc(f);
    std::fclose(f);
    if (first == EOF) return "is empty";

    // The importer owns the scene, so everything kept must be copied into source before this
    // function returns.
    Assimp::Importer importer;
    // Only the geometry: no bones, no animation.
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_ANIMATIONS | aiComponent_BONEWEIGHTS |
                                                            aiComponent_CAMERAS | aiComponent_LIGHTS);
    const aiScene* scene = importer.ReadFile(path, aiProcess_RemoveComponent | aiProcess_ValidateDataStructure);
    if (scene == nullptr) return "not a mesh file assimp reads: " + first_line(importer.GetErrorString());
    if (scene->mRootNode == nullptr) return "has no scene to read";
    // Before triangulation, which shares a polygon's corners among its triangles: does each polygon corner
    // have a vertex of its own?
    std::vector<bool> corner_copies(scene->mNumMeshes, true);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh& mesh = *scene->mMeshes[m];
        std::vector<bool> used(mesh.mNumVertices, false);
        // Faces {0,1,2} and {0,2,3} meet vertex 0 twice and clear the flag; {0,1,2} and {3,4,5}
        // leave it set.
        for (unsigned f = 0; f < mesh.mNumFaces && corner_copies[m]; ++f)
            for (unsigned k = 0; k < mesh.mFaces[f].mNumIndices; ++k) {
                const unsigned v = mesh.mFaces[f].mIndices[k];
                if (v < used.size() && used[v]) corner_copies[m] = false;
                if (v < used.size()) used[v] = true;
            }
    }
    scene = importer.ApplyPostProcessing(aiProcess_Triangulate);
    if (scene == nullptr) return "not a mesh file assimp reads: " + first_line(importer.GetErrorString());
    // The default matrix is the identity. Source is first touched here, so a failed read leaves it
    // as it was.
    add_node(*scene, *scene->mRootNode, aiMatrix4x4(), corner_copies, source);
    return {};
}

}  // namespace pocket3d::import
