#include "tools/import/convert.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>

#include <meshoptimizer.h>

#include "model/builders.h"
#include "model/model_table.h"
#include "model/normals.h"

namespace pocket3d::import {

namespace {

using Point = std::array<double, 3>;
using Tri = std::array<std::uint32_t, 3>;

constexpr std::int64_t max_records = 65536;          // the per-frame arrays
constexpr std::int64_t max_compact_count = 65535;    // a compact mesh's 16-bit counts
constexpr std::int64_t cross_limit = std::int64_t{1} << 31;   // the normals' 32-bit arithmetic
constexpr int compact_faces_per_vertex = 16;

// ---- the slots

// Our axes from the usual ones (y up, the front towards +z, faces counter-clockwise seen from outside): the
// inverse of the rotations pocket3d-snap --export applies, so an exported model comes back where it was.
struct Slot {
    const char* name;
    int axes[3][3];         // our coordinate r = sum over c of axes[r][c] * input coordinate c
    bool reverse_winding;   // our y points down, so an upright outside face reads clockwise; the face mask is
                            // stored the other way (its builder swaps corners after the normals)
    // The default framing: the shipped model's bounds, whose centre a new model takes; the axis it turns about
    // on the screen (-1: it tumbles), and how far its vertices reach from that axis through the centre (or
    // from the centre) and along it. A new model is scaled to reach no farther, so it turns in the same room.
    Point frame_min, frame_max;
    int turn_axis;
    double radius, height;
};
// The car's file is z up; the compact meshes are y down, z away from the viewer; the face mask lies on its
// side, facing +x with its forehead towards +z.
const Slot slots[5] = {
    // The car is long and low, and the screen has room above it: twice its height.
    {"car", {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, true, {-475, -190, 0}, {475, 190, 276}, 2, 494.0, 552},
    {"face mask", {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, false, {-28, -30, -63}, {16, 30, 31}, -1, 52.0, 0},
    {"cow", {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, true, {-63, -29, -18}, {46, 38, 18}, 1, 54.5, 67},
    {"teapot", {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, true, {-56, -34, -37}, {63, 25, 37}, -1, 61.7, 0},
    {"bust", {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, true, {-47, -56, -34}, {46, 60, 33}, 1, 47.3, 116},
};

std::string number(double v, int digits = 3)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    return text;
}

// "1 face", "2 faces"
std::string count_of(std::int64_t n, const char* what)
{
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::uint64_t edge_key(std::uint32_t a, std::uint32_t b)
{
    if (a > b) std::swap(a, b);
    return (std::uint64_t{a} << 32) | b;
}

bool has_directed(const Tri& t, std::uint32_t u, std::uint32_t v)
{
    for (int k = 0; k < 3; ++k)
        if (t[k] == u && t[(k + 1) % 3] == v) return true;
    return false;
}

// ---- welding

struct Welded {
    std::vector<Point> points;
    std::vector<Tri> triangles;
    std::int64_t corners = 0, dropped = 0;
};

struct PointHash {
    std::size_t operator()(const Point& p) const
    {
        std::uint64_t h = 1469598103934665603ull;
        for (double c : p) h = (h ^ std::bit_cast<std::uint64_t>(c)) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// Corners at one point are one vertex, with one exception: a mesh that shares its vertices between faces and
// stores one point twice with nothing else different means two vertices there (a crack, parts that touch,
// the teapot's bottom seam), and they stay two. A mesh that gives every polygon corner its own copy (STL;
// assimp's OBJ reader) says nothing about which corners belong together, so its copies are welded by point.
std::string weld(const Source& source, Welded& out)
{
    struct Key {
        Point p;
        std::int64_t mesh, vertex;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const
        {
            return PointHash()(k.p) ^ static_cast<std::size_t>(k.mesh * 1000003 + k.vertex * 7919);
        }
    };
    std::vector<std::vector<int>> uses(source.meshes.size());
    std::vector<bool> shares(source.meshes.size(), false);
    for (std::size_t m = 0; m < source.meshes.size(); ++m) {
        const SourceMesh& mesh = source.meshes[m];
        if (!mesh.attributes.empty() && mesh.attributes.size() != mesh.positions.size())
            return "mesh " + std::to_string(m) + " has " + std::to_string(mesh.attributes.size()) +
                   " attribute records for " + std::to_string(mesh.positions.size()) + " vertices";
        uses[m].assign(mesh.positions.size(), 0);
        for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
            for (std::uint32_t v : mesh.triangles[t]) {
                if (v >= mesh.positions.size())
                    return "triangle " + std::to_string(t) + " of mesh " + std::to_string(m) + " names vertex " +
                           std::to_string(v) + " of " + std::to_string(mesh.positions.size());
                if (++uses[m][v] > 1 && !mesh.corner_copies) shares[m] = true;
                const Point& p = mesh.positions[v];
                if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
                    return "vertex " + std::to_string(v) + " of mesh " + std::to_string(m) +
                           " has a coordinate that is not a number or infinite";
            }
    }
    auto normal = [](Point p) {
        for (double& c : p)
            if (c == 0) c = 0;   // -0 and +0 are one point
        return p;
    };
    // The points where a sharing mesh keeps exact copies apart.
    std::unordered_map<Point, bool, PointHash> kept_apart;
    for (std::size_t m = 0; m < source.meshes.size(); ++m) {
        if (!shares[m]) continue;
        const SourceMesh& mesh = source.meshes[m];
        std::unordered_map<Point, std::vector<std::uint64_t>, PointHash> seen;
        for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
            if (uses[m][v] == 0) continue;
            const Point p = normal(mesh.positions[v]);
            const std::uint64_t a = mesh.attributes.empty() ? 0 : mesh.attributes[v];
            auto& list = seen[p];
            if (std::find(list.begin(), list.end(), a) != list.end()) kept_apart[p] = true;
            list.push_back(a);
        }
    }
    std::unordered_map<Key, std::uint32_t, KeyHash> index;
    for (std::size_t m = 0; m < source.meshes.size(); ++m) {
        const SourceMesh& mesh = source.meshes[m];
        std::vector<std::uint32_t> to(mesh.positions.size(), 0);
        // In the order of the vertex arrays, so a file's own vertex order survives.
        for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
            if (uses[m][v] == 0) continue;
            const Point p = normal(mesh.positions[v]);
            Key key{p, -1, -1};
            if (kept_apart.count(p)) key = {p, static_cast<std::int64_t>(m), shares[m] ? static_cast<std::int64_t>(v) : -1};
            const auto [it, added] = index.emplace(key, static_cast<std::uint32_t>(out.points.size()));
            if (added) {
                if (out.points.size() >= static_cast<std::size_t>(std::numeric_limits<std::uint32_t>::max()))
                    return "too many vertices";
                out.points.push_back(p);
            }
            to[v] = it->second;
        }
        for (const Tri& t : mesh.triangles) {
            out.corners += 3;
            const Tri w = {to[t[0]], to[t[1]], to[t[2]]};
            // Two corners at one vertex: no triangle left.
            if (w[0] == w[1] || w[1] == w[2] || w[2] == w[0]) {
                ++out.dropped;
                continue;
            }
            out.triangles.push_back(w);
        }
    }
    return {};
}

// ---- orientation

struct EdgeUse {
    int count = 0;
    std::uint32_t face[2] = {0, 0};
};
using EdgeMap = std::unordered_map<std::uint64_t, EdgeUse>;

EdgeMap edge_map(const std::vector<Tri>& tris)
{
    EdgeMap edges;
    edges.reserve(tris.size() * 2);
    for (std::uint32_t f = 0; f < tris.size(); ++f)
        for (int k = 0; k < 3; ++k) {
            EdgeUse& e = edges[edge_key(tris[f][k], tris[f][(k + 1) % 3])];
            if (e.count < 2) e.face[e.count] = f;
            ++e.count;
        }
    return edges;
}

struct Orientation {
    int parts = 0, open_parts = 0, flipped = 0, open_flipped = 0, conflicts = 0;
};

// A consistent winding over each part (faces joined by edges that exactly two faces share), then outward: a
// closed part by the sign of its volume, an open one by what most of its faces already say.
Orientation orient(const std::vector<Point>& points, std::vector<Tri>& tris)
{
    Orientation o;
    const EdgeMap edges = edge_map(tris);
    std::vector<int> part(tris.size(), -1);
    std::vector<bool> flip(tris.size(), false);
    std::vector<std::uint32_t> members;
    for (std::uint32_t start = 0; start < tris.size(); ++start) {
        if (part[start] >= 0) continue;
        const int id = o.parts++;
        members.clear();
        std::deque<std::uint32_t> queue{start};
        part[start] = id;
        bool closed = true;
        while (!queue.empty()) {
            const std::uint32_t f = queue.front();
            queue.pop_front();
            members.push_back(f);
            Tri mine = tris[f];
            if (flip[f]) std::swap(mine[1], mine[2]);
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t u = mine[k], v = mine[(k + 1) % 3];
                const EdgeUse& e = edges.at(edge_key(u, v));
                if (e.count != 2) {
                    closed = false;
                    continue;
                }
                const std::uint32_t g = e.face[0] == f ? e.face[1] : e.face[0];
                // g agrees when it runs the shared edge the other way.
                const bool g_flip = has_directed(tris[g], u, v);
                if (part[g] < 0) {
                    part[g] = id;
                    flip[g] = g_flip;
                    queue.push_back(g);
                } else if (flip[g] != g_flip) {
                    ++o.conflicts;   // a one-sided surface (a Moebius strip): no winding fits everywhere
                }
            }
        }
        bool reverse = false;
        if (closed) {
            Point c = {0, 0, 0};
            for (std::uint32_t f : members)
                for (int k = 0; k < 3; ++k)
                    for (int a = 0; a < 3; ++a) c[a] += points[tris[f][k]][a];
            for (double& x : c) x /= 3.0 * static_cast<double>(members.size());
            double volume = 0;
            for (std::uint32_t f : members) {
                Tri t = tris[f];
                if (flip[f]) std::swap(t[1], t[2]);
                Point p[3];
                for (int k = 0; k < 3; ++k)
                    for (int a = 0; a < 3; ++a) p[k][a] = points[t[k]][a] - c[a];
                volume += p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                          p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                          p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
            }
            reverse = volume < 0;
            if (volume == 0) closed = false;   // flat: no inside to point away from
        }
        if (!closed) {
            ++o.open_parts;
            std::size_t kept = 0;
            for (std::uint32_t f : members) kept += !flip[f];
            reverse = 2 * kept < members.size();
        }
        for (std::uint32_t f : members) {
            if (flip[f] != reverse) {
                std::swap(tris[f][1], tris[f][2]);
                ++o.flipped;
                if (!closed) ++o.open_flipped;
            }
        }
    }
    return o;
}

// ---- simplification

struct Simplified {
    bool done = false;
    float error = 0;
    bool sloppy = false;
};

Simplified simplify(std::vector<Point>& points, std::vector<Tri>& tris, std::size_t target)
{
    Simplified s;
    if (tris.size() <= target) return s;
    std::vector<float> positions;
    positions.reserve(points.size() * 3);
    for (const Point& p : points)
        for (double c : p) positions.push_back(static_cast<float>(c));
    std::vector<unsigned int> indices;
    indices.reserve(tris.size() * 3);
    for (const Tri& t : tris) indices.insert(indices.end(), t.begin(), t.end());
    std::vector<unsigned int> out(indices.size());
    std::size_t n = meshopt_simplify(out.data(), indices.data(), indices.size(), positions.data(), points.size(),
                                     sizeof(float) * 3, target * 3, 1.0f, 0, &s.error);
    if (n > target * 3) {
        // The careful simplifier keeps borders and stops where a collapse would fold the surface; the grid
        // clustering reaches any count.
        s.sloppy = true;
        n = meshopt_simplifySloppy(out.data(), indices.data(), indices.size(), positions.data(), points.size(),
                                   sizeof(float) * 3, target * 3, 1.0f, &s.error);
    }
    out.resize(n);
    // The vertices that are left keep their order.
    std::vector<std::uint32_t> to(points.size(), std::numeric_limits<std::uint32_t>::max());
    for (unsigned int v : out) to[v] = 0;
    std::vector<Point> kept;
    for (std::size_t v = 0; v < points.size(); ++v)
        if (to[v] == 0) {
            to[v] = static_cast<std::uint32_t>(kept.size());
            kept.push_back(points[v]);
        }
    tris.clear();
    for (std::size_t i = 0; i + 2 < out.size(); i += 3) {
        const Tri t = {to[out[i]], to[out[i + 1]], to[out[i + 2]]};
        if (t[0] != t[1] && t[1] != t[2] && t[2] != t[0]) tris.push_back(t);
    }
    points = std::move(kept);
    s.done = true;
    return s;
}

// ---- the output's integer vertices

// stored: what the file holds (the model file's raw value, or the compact grid coordinate); model: what the
// program's reader makes of it, the coordinates its normals are computed from.
struct OutVertex {
    std::int32_t stored[3];
    std::int32_t model[3];
};

OutVertex make_vertex(int slot, const std::int64_t stored[3])
{
    OutVertex v;
    for (int a = 0; a < 3; ++a) {
        v.stored[a] = static_cast<std::int32_t>(stored[a]);
        v.model[a] = slot == car_slot ? decode_raw_coordinate(v.stored[a], car_scale) : v.stored[a];
    }
    return v;
}

__int128 cross_squared(const OutVertex& p0, const OutVertex& p1, const OutVertex& p2)
{
    std::int64_t a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = std::int64_t{p2.model[k]} - p1.model[k];
        b[k] = std::int64_t{p1.model[k]} - p0.model[k];
    }
    const __int128 c[3] = {__int128{a[1]} * b[2] - __int128{a[2]} * b[1], __int128{a[2]} * b[0] - __int128{a[0]} * b[2],
                           __int128{a[0]} * b[1] - __int128{a[1]} * b[0]};
    return c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
}

bool too_big(const std::vector<OutVertex>& v, const Tri& t)
{
    return cross_squared(v[t[0]], v[t[1]], v[t[2]]) >= cross_limit;
}

std::int64_t length_squared(const OutVertex& a, const OutVertex& b)
{
    std::int64_t s = 0;
    for (int k = 0; k < 3; ++k) {
        const std::int64_t d = std::int64_t{a.model[k]} - b.model[k];
        s += d * d;
    }
    return s;
}

// A triangle whose normal would overflow is cut through the middle of its longest edge, and so is every
// other face on that edge, so no crack opens; until every face is small enough.
std::string split_big_triangles(int slot, std::vector<OutVertex>& verts, std::vector<Tri>& tris, int& splits)
{
    splits = 0;
    for (;;) {
        std::unordered_map<std::uint64_t, std::uint32_t> midpoint;
        for (const Tri& t : tris) {
            if (!too_big(verts, t)) continue;
            int longest = 0;
            std::int64_t best = -1;
            for (int k = 0; k < 3; ++k) {
                const std::int64_t l = length_squared(verts[t[k]], verts[t[(k + 1) % 3]]);
                if (l > best) best = l, longest = k;
            }
            midpoint.emplace(edge_key(t[longest], t[(longest + 1) % 3]), 0);
        }
        if (midpoint.empty()) return {};
        for (auto& [key, index] : midpoint) {
            const OutVertex& a = verts[static_cast<std::uint32_t>(key >> 32)];
            const OutVertex& b = verts[static_cast<std::uint32_t>(key)];
            std::int64_t mid[3];
            for (int k = 0; k < 3; ++k) mid[k] = (std::int64_t{a.stored[k]} + b.stored[k]) >> 1;
            index = static_cast<std::uint32_t>(verts.size());
            verts.push_back(make_vertex(slot, mid));
        }
        splits += static_cast<int>(midpoint.size());
        std::vector<Tri> out;
        out.reserve(tris.size() + 2 * midpoint.size());
        // Each face in turn, halved at every marked edge it has, in place so the face order stays.
        std::vector<Tri> work;
        for (const Tri& t : tris) {
            work.assign(1, t);
            for (std::size_t i = 0; i < work.size();) {
                const Tri w = work[i];
                bool cut = false;
                for (int k = 0; k < 3 && !cut; ++k) {
                    const auto it = midpoint.find(edge_key(w[k], w[(k + 1) % 3]));
                    if (it == midpoint.end()) continue;
                    const std::uint32_t a = w[k], b = w[(k + 1) % 3], c = w[(k + 2) % 3], m = it->second;
                    work[i] = {a, m, c};
                    work.insert(work.begin() + static_cast<std::ptrdiff_t>(i) + 1, Tri{m, b, c});
                    cut = true;
                }
                if (!cut) ++i;
            }
            out.insert(out.end(), work.begin(), work.end());
        }
        tris = std::move(out);
        if (static_cast<std::int64_t>(tris.size()) > max_records || static_cast<std::int64_t>(verts.size()) > max_records)
            return "cutting the triangles too big for the normals' 32-bit arithmetic makes more than 65536 faces or "
                   "vertices: the model is too large for its detail (without --as-is it is scaled to the slot)";
    }
}

// ---- faces at a vertex

std::array<double, 3> face_normal(const std::vector<OutVertex>& v, std::uint32_t i0, std::uint32_t i1, std::uint32_t i2)
{
    double a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = static_cast<double>(v[i1].model[k]) - v[i0].model[k];
        b[k] = static_cast<double>(v[i2].model[k]) - v[i0].model[k];
    }
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A vertex in more faces than the slot allows gives some up by edge flips: an edge from it shared by two faces
// (v, w, a) and (w, v, b) becomes the edge a-b, which takes one face from v and from w and gives one to a and
// to b. Only flips that keep both new faces turned the way the old pair was, and within the limits.
std::string limit_faces_per_vertex(std::vector<OutVertex>& verts, std::vector<Tri>& tris, int limit, int& flips)
{
    flips = 0;
    std::vector<std::vector<std::uint32_t>> at(verts.size());
    for (std::uint32_t f = 0; f < tris.size(); ++f)
        for (std::uint32_t v : tris[f]) at[v].push_back(f);
    auto shared_faces = [&](std::uint32_t u, std::uint32_t w) {
        std::vector<std::uint32_t> both;
        for (std::uint32_t f : at[u])
            if (std::find(tris[f].begin(), tris[f].end(), w) != tris[f].end()) both.push_back(f);
        return both;
    };
    for (std::uint32_t v = 0; v < verts.size(); ++v) {
        while (static_cast<int>(at[v].size()) > limit) {
            double best = -1;
            std::uint32_t best_f1 = 0, best_f2 = 0, best_w = 0, best_a = 0, best_b = 0;
            for (std::uint32_t f1 : at[v]) {
                const Tri& t = tris[f1];
                int k = 0;
                while (t[k] != v) ++k;
                const std::uint32_t w = t[(k + 1) % 3], a = t[(k + 2) % 3];   // f1 = (v, w, a)
                const auto both = shared_faces(v, w);
                if (both.size() != 2) continue;
                const std::uint32_t f2 = both[0] == f1 ? both[1] : both[0];
                const Tri& s = tris[f2];
                int j = 0;
                while (s[j] != w) ++j;
                if (s[(j + 1) % 3] != v) continue;   // f2 = (w, v, b): the same winding
                const std::uint32_t b = s[(j + 2) % 3];
                if (a == b || !shared_faces(a, b).empty()) continue;
                if (static_cast<int>(at[a].size()) >= limit || static_cast<int>(at[b].size()) >= limit) continue;
                const Tri n1 = {a, v, b}, n2 = {b, w, a};
                if (too_big(verts, n1) || too_big(verts, n2)) continue;
                // How well the new faces follow the old pair's normal: the worst cosine; a new face of no area
                // counts 0, taken only when nothing better frees the vertex (the grid leaves no other way).
                const auto o1 = face_normal(verts, v, w, a), o2 = face_normal(verts, w, v, b);
                const std::array<double, 3> old = {o1[0] + o2[0], o1[1] + o2[1], o1[2] + o2[2]};
                const double lo = std::sqrt(dot(old, old));
                double quality = 1;
                for (const auto& n : {face_normal(verts, a, v, b), face_normal(verts, b, w, a)}) {
                    const double ln = std::sqrt(dot(n, n));
                    quality = std::min(quality, ln == 0 ? 0.0 : lo == 0 ? 1.0 : dot(n, old) / (ln * lo));
                }
                if (quality >= 0 && quality > best) {
                    best = quality;
                    best_f1 = f1, best_f2 = f2, best_w = w, best_a = a, best_b = b;
                }
            }
            if (best < 0)
                return "a vertex lies in " + std::to_string(at[v].size()) + " faces and no edge flip frees it; " +
                       "this slot allows " + std::to_string(limit) + " (try a lower --faces)";
            tris[best_f1] = {best_a, v, best_b};
            tris[best_f2] = {best_b, best_w, best_a};
            std::erase(at[v], best_f2);
            std::erase(at[best_w], best_f1);
            at[best_a].push_back(best_f2);
            at[best_b].push_back(best_f1);
            ++flips;
        }
    }
    return {};
}

// ---- edges

std::vector<std::array<std::uint32_t, 2>> make_edges(const std::vector<OutVertex>& verts, const std::vector<Tri>& tris,
                                                     EdgeRule rule, double degrees)
{
    const EdgeMap uses = edge_map(tris);
    const double cos_limit = std::cos(degrees * 3.14159265358979323846 / 180.0);
    std::vector<std::array<std::uint32_t, 2>> edges;
    std::unordered_map<std::uint64_t, bool> seen;
    seen.reserve(tris.size() * 2);
    // Faces in order, corners 0-1, 1-2, 2-0: each edge once, in the direction it first appears.
    for (const Tri& t : tris)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = t[k], b = t[(k + 1) % 3];
            if (!seen.emplace(edge_key(a, b), true).second) continue;
            bool keep = true;
            if (rule == EdgeRule::creases) {
                const EdgeUse& e = uses.at(edge_key(a, b));
                if (e.count == 2) {
                    const Tri& f = tris[e.face[0]];
                    const Tri& g = tris[e.face[1]];
                    const auto n = face_normal(verts, f[0], f[1], f[2]), m = face_normal(verts, g[0], g[1], g[2]);
                    const double ln = std::sqrt(dot(n, n)), lm = std::sqrt(dot(m, m));
                    // Borders, and edges where three faces or more meet, are always drawn.
                    keep = ln == 0 || lm == 0 || dot(n, m) / (ln * lm) < cos_limit;
                }
            }
            if (keep) edges.push_back({a, b});
        }
    return edges;
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

}  // namespace

const char* slot_name(int slot) { return slot >= 0 && slot <= 4 ? slots[slot].name : "none"; }

// The largest face count (in steps of 250) at which both shapes scripts/arm/face-budget.sh measured, a round
// potato and a knotted tube, framed to the slot, draw at 60 fps or more in every mode at every time tried, from
// GCC 12 and from GCC 4.1.2 (the car's is GCC 4.1.2's; tools/import/README.md has the tables).
std::int32_t default_face_budget(int slot)
{
    static const std::int32_t budgets[5] = {2500, 4250, 5250, 4250, 3500};
    return slot >= 0 && slot <= 4 ? budgets[slot] : budgets[4];
}

Result convert(const Source& source, const Options& options)
{
    Result r;
    auto fail = [&r](std::string why) {
        r.error = std::move(why);
        r.bytes.clear();
        return r;
    };
    if (options.slot < 0 || options.slot > 4) return fail("no slot " + std::to_string(options.slot));
    const Slot& slot = slots[options.slot];
    const bool car = options.slot == car_slot;
    const std::int64_t count_limit = car ? max_records : max_compact_count;
    const std::int32_t budget = options.faces.value_or(default_face_budget(options.slot));
    if (budget < 1 || budget > count_limit)
        return fail("the face budget " + std::to_string(budget) + " is outside 1.." + std::to_string(count_limit));

    Welded w;
    if (std::string why = weld(source, w); !why.empty()) return fail(why);
    if (w.triangles.empty())
        return fail(w.dropped > 0 ? "no triangles: every one has two corners at one point"
                                  : "no triangles (points or lines only, or nothing)");
    {
        std::string line = "read " + (source.meshes.size() == 1 ? std::string("1 mesh") : std::to_string(source.meshes.size()) + " meshes") + ": " +
                           count_of(w.corners / 3, "triangle") + ", welded to " +
                           std::to_string(w.points.size()) + (w.points.size() == 1 ? " vertex" : " vertices");
        if (w.dropped > 0) line += ", " + count_of(w.dropped, "triangle") + " with two corners at one point dropped";
        r.report.push_back(line);
    }

    const Orientation o = orient(w.points, w.triangles);
    r.parts = o.parts;
    r.open_parts = o.open_parts;
    r.flipped_faces = o.flipped;
    {
        std::string line = std::to_string(o.parts) + (o.parts == 1 ? " part" : " parts") + ", " +
                           std::to_string(o.parts - o.open_parts) + " closed; " + std::to_string(o.flipped) +
                           " faces turned to face outward";
        if (o.conflicts > 0) line += " (" + std::to_string(o.conflicts) + " edges where no winding fits: a one-sided surface)";
        r.report.push_back(line);
    }
    if (o.open_parts > 0)
        r.report.push_back("open mesh: " + std::to_string(o.open_parts) + " of " + std::to_string(o.parts) +
                           " parts have a border and are oriented by the majority of their faces (" +
                           std::to_string(o.open_flipped) + " turned)");

    // --as-is keeps the faces too, unless a budget is given.
    const bool simplify_to_budget = options.faces.has_value() || !options.as_is;
    if (!simplify_to_budget && static_cast<std::int64_t>(w.triangles.size()) > budget)
        r.report.push_back("note: " + std::to_string(w.triangles.size()) + " faces is above the " + std::to_string(budget) +
                           " that keep the console at 60 fps in this slot; --faces " + std::to_string(budget) +
                           " simplifies");
    if (simplify_to_budget && static_cast<std::int64_t>(w.triangles.size()) > budget) {
        const std::size_t before = w.triangles.size();
        const Simplified s = simplify(w.points, w.triangles, static_cast<std::size_t>(budget));
        r.simplified = true;
        r.report.push_back("simplified " + std::to_string(before) + " -> " + std::to_string(w.triangles.size()) +
                           " faces with meshoptimizer" + (s.sloppy ? " (grid clustering)" : "") + ", error " +
                           number(100.0 * s.error) + "% of the size (budget " + std::to_string(budget) + ")");
        if (w.triangles.empty()) return fail("no triangles left after simplification to " + std::to_string(budget));
    }

    // Our axes.
    std::vector<Point> ours(w.points.size());
    for (std::size_t i = 0; i < w.points.size(); ++i)
        for (int a = 0; a < 3; ++a) {
            double v = 0;
            for (int c = 0; c < 3; ++c) v += slot.axes[a][c] * w.points[i][c];
            ours[i][a] = v;
        }
    if (slot.reverse_winding)
        for (Tri& t : w.triangles) std::swap(t[0], t[2]);

    // Framing: the bounding box's centre on the shipped model's, scaled to turn in the same room.
    double scale = 1;
    Point offset = {0, 0, 0};
    if (!options.as_is) {
        Point lo = ours[0], hi = ours[0];
        for (const Point& p : ours)
            for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
        Point mid, frame_mid;
        for (int a = 0; a < 3; ++a) {
            mid[a] = (lo[a] + hi[a]) / 2;
            frame_mid[a] = (slot.frame_min[a] + slot.frame_max[a]) / 2;
        }
        double radius = 0;
        for (const Point& p : ours) {
            Point d = {p[0] - mid[0], p[1] - mid[1], p[2] - mid[2]};
            if (slot.turn_axis >= 0) d[slot.turn_axis] = 0;
            radius = std::max(radius, std::hypot(d[0], d[1], d[2]));
        }
        scale = radius > 0 ? slot.radius / radius : std::numeric_limits<double>::infinity();
        if (slot.turn_axis >= 0 && hi[slot.turn_axis] > lo[slot.turn_axis])
            scale = std::min(scale, slot.height / (hi[slot.turn_axis] - lo[slot.turn_axis]));
        if (std::isinf(scale)) scale = 1;   // a single point
        if (!car)   // every side within the grid's 127 steps
            for (int a = 0; a < 3; ++a)
                if (hi[a] > lo[a]) scale = std::min(scale, 127.0 / (hi[a] - lo[a]));
        if (!std::isfinite(scale) || scale <= 0) return fail("the model's size cannot be scaled to the slot");
        for (int a = 0; a < 3; ++a) {
            double centre = frame_mid[a];
            const double half = scale * (hi[a] - lo[a]) / 2;
            if (!car) centre = std::clamp(centre, -64 + half, 63 - half);
            offset[a] = centre - scale * mid[a];
        }
    }
    r.scale = scale;

    // The file's integers.
    std::vector<OutVertex> verts(ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        std::int64_t stored[3];
        for (int a = 0; a < 3; ++a) {
            const double v = ours[i][a] * scale + offset[a];
            const double s = car ? v * car_scale : v;
            const double lo = car ? -2147483648.0 + 65536 : -64, hi = car ? 2147483647.0 - 65536 : 63;
            double q = std::nearbyint(s);
            if (!options.as_is) q = std::clamp(q, lo, hi);   // only a rounding at the edge of the grid
            if (!(q >= lo && q <= hi)) {
                const char* names = "xyz";
                return fail(std::string("vertex ") + std::to_string(i) + "'s " + names[a] + " = " + number(v, 10) +
                            (car ? " is beyond the model file's 32-bit raw values (about +-2097000 units)"
                                 : " is outside the compact mesh grid -64..63") +
                            "; without --as-is the model is scaled to the slot");
            }
            stored[a] = static_cast<std::int64_t>(q) + (car ? 65536 : 0);
        }
        verts[i] = make_vertex(options.slot, stored);
    }

    int splits = 0;
    if (std::string why = split_big_triangles(options.slot, verts, w.triangles, splits); !why.empty()) return fail(why);
    if (splits > 0)
        r.report.push_back("cut " + std::to_string(splits) + " edges of triangles too big for the normals' arithmetic");
    int flips = 0;
    const int per_vertex = car ? max_faces_per_vertex : compact_faces_per_vertex;
    if (std::string why = limit_faces_per_vertex(verts, w.triangles, per_vertex, flips); !why.empty()) return fail(why);
    if (flips > 0)
        r.report.push_back("flipped " + std::to_string(flips) + " edges so that no vertex lies in more than " +
                           std::to_string(per_vertex) + " faces");

    const auto edges = make_edges(verts, w.triangles, options.edges, options.crease_degrees);
    const auto V = static_cast<std::int64_t>(verts.size()), F = static_cast<std::int64_t>(w.triangles.size()),
               E = static_cast<std::int64_t>(edges.size());
    if (V > count_limit || F > count_limit || (!car && E > count_limit))
        return fail(std::to_string(V) + " vertices, " + std::to_string(F) + " faces and " + std::to_string(E) +
                    " edges: the " + (car ? "model file" : "compact mesh") + " holds at most " +
                    std::to_string(count_limit) + " of each (give a lower --faces)");

    std::vector<std::uint8_t>& out = r.bytes;
    if (car) {
        put32(out, static_cast<std::int32_t>(V));
        put32(out, static_cast<std::int32_t>(E));
        put32(out, static_cast<std::int32_t>(F));
        for (const OutVertex& v : verts)
            for (int a = 0; a < 3; ++a) put32(out, v.stored[a]);
        for (const auto& e : edges)
            for (std::uint32_t i : e) put32(out, static_cast<std::int32_t>(i));
        for (const Tri& t : w.triangles)
            for (std::uint32_t i : t) put32(out, static_cast<std::int32_t>(i));
    } else {
        put16(out, static_cast<std::uint32_t>(V));
        put16(out, static_cast<std::uint32_t>(E));
        put16(out, static_cast<std::uint32_t>(F));
        for (const OutVertex& v : verts)
            for (int a = 0; a < 3; ++a) out.push_back(static_cast<std::uint8_t>(128 + 2 * v.stored[a]));
        for (const auto& e : edges)
            for (std::uint32_t i : e) put16(out, i);
        for (const Tri& t : w.triangles)
            for (std::uint32_t i : t) put16(out, i);
        // The program's own builder, on the very bytes.
        Model built;
        const std::string why = build_compact_mesh(built, byte_view(out.data(), out.size()), options.slot == 1 ? 0 : 1);
        if (!why.empty()) return fail("the compact mesh builder refuses the result: " + why);
    }
    r.vertices = static_cast<std::int32_t>(V);
    r.faces = static_cast<std::int32_t>(F);
    r.edges = static_cast<std::int32_t>(E);
    r.report.push_back(std::string("wrote the ") + slot.name + " slot: " + std::to_string(V) + " vertices, " +
                       count_of(F, "face") + ", " + count_of(E, "edge") +
                       (options.edges == EdgeRule::creases ? " (creases over " + number(options.crease_degrees) + " degrees and borders)" : "") +
                       ", " + (options.as_is ? "as is (scale 1)" : "scale " + number(scale, 4) + " to the " + slot.name + "'s size"));
    return r;
}

std::string check_with_reader(const std::vector<std::uint8_t>& bytes, int slot, const std::string& path)
{
    Model built;
    if (slot != car_slot) return build_compact_mesh(built, byte_view(bytes.data(), bytes.size()), slot == 1 ? 0 : 1);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return "cannot write " + path;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) return "cannot write " + path;
    return read_model_file(path.c_str(), built, 1, car_scale);
}

}  // namespace pocket3d::import
