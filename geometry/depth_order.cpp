#include "geometry/depth_order.h"

#include <utility>

#include "geometry/transform.h"

namespace pocket3d {

std::array<std::int32_t, max_elements> depth_keys{};
std::array<std::uint16_t, max_elements> face_order{};

void compute_depth_keys(const Model& model)
{
    const std::int32_t n = clamp_int(model.face_count, 0, max_elements);
    for (std::int32_t f = 0; f < n; ++f) {
        const Face& face = model.faces[static_cast<std::size_t>(f)];
        auto z = [&](int k) { return view_vertices[static_cast<std::uint16_t>(face.corners[k].vertex)].z; };
        depth_keys[static_cast<std::size_t>(f)] = depth_key(z(0), z(1), z(2));
        face_order[static_cast<std::size_t>(f)] = static_cast<std::uint16_t>(f);
    }
}

namespace {

// Key and face index in one word: the key, made unsigned by flipping its sign bit, in the high half and the
// index in the low half, so one exchange moves both and the key comparisons become word comparisons.
std::array<std::uint64_t, max_elements> packed{};

constexpr std::uint64_t pack(std::int32_t key, std::uint16_t face)
{
    return (std::uint64_t{static_cast<std::uint32_t>(key) ^ 0x80000000u} << 32) | face;
}
constexpr std::int32_t key_of(std::uint64_t w) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(w >> 32) ^ 0x80000000u); }
constexpr std::uint16_t face_of(std::uint64_t w) { return static_cast<std::uint16_t>(w); }

constexpr std::uint32_t high(std::uint64_t w) { return static_cast<std::uint32_t>(w >> 32); }

// The console (32-bit ARM9: no branch prediction, no 64-bit compare) and the 64-bit host want different scans.
#if defined(__arm__)
constexpr bool console = true;
#else
constexpr bool console = false;
#endif

// The pivot key p as two word bounds: key < p exactly when word < below, key > p exactly when word > above;
// and as the high half alone, p ^ 2^31, which the console compares in one 32-bit step.
struct Bounds {
    std::uint64_t below, above;
    std::uint32_t key;
};
constexpr Bounds bounds_of(std::uint64_t pivot) { return {pivot & 0xFFFFFFFF00000000u, pivot | 0xFFFFFFFFu, high(pivot)}; }
constexpr bool before(std::uint64_t w, const Bounds& b) { return console ? high(w) < b.key : w < b.below; }
constexpr bool after(std::uint64_t w, const Bounds& b) { return console ? high(w) > b.key : w > b.above; }

// Makes the very exchanges the plain scans below would make, a block at a time and without a branch per
// element. Inside [i, j] nothing has been exchanged yet, so the scans' k-th left stop (key >= p) and k-th right
// stop (key <= p) are the k-th such positions counted from each end, and they are exchanged as a pair as long
// as the left one lies below the right one; that holds while each block lies in [i, j] and the two blocks do
// not overlap. It stops when no whole block fits any more and leaves i and j where the scans would stand
// before looking for their next stops, with every stop not yet paired back inside [i, j].
template <int block>
void partition_blocks(std::uint64_t* a, const Bounds& b, std::int32_t& i, std::int32_t& j)
{
    std::uint8_t left[block], right[block];
    std::int32_t left_base = 0, left_n = 0, left_at = 0;     // pending left stops: left_base + left[left_at..]
    std::int32_t right_base = 0, right_n = 0, right_at = 0;  // pending right stops: right_base - right[right_at..]
    for (;;) {
        if (left_at == left_n) {
            if (j - i + 1 < block) break;
            left_base = i, left_n = 0, left_at = 0;
#pragma GCC unroll 64
            for (std::int32_t k = 0; k < block; ++k) {
                left[left_n] = static_cast<std::uint8_t>(k);
                left_n += !before(a[i + k], b);
            }
            i += block;
        }
        if (right_at == right_n) {
            if (j - i + 1 < block) break;
            right_base = j, right_n = 0, right_at = 0;
#pragma GCC unroll 64
            for (std::int32_t k = 0; k < block; ++k) {
                right[right_n] = static_cast<std::uint8_t>(k);
                right_n += !after(a[j - k], b);
            }
            j -= block;
        }
        const std::int32_t pairs = std::min(left_n - left_at, right_n - right_at);
        for (std::int32_t k = 0; k < pairs; ++k)
            std::swap(a[left_base + left[left_at + k]], a[right_base - right[right_at + k]]);
        left_at += pairs;
        right_at += pairs;
    }
    // The scans would skip straight to the first stop not yet paired.
    if (left_at < left_n) i = left_base + left[left_at];
    if (right_at < right_n) j = right_base - right[right_at];
}

// The block scans trade extra instructions for fewer mispredicted branches. The console predicts nothing and
// pays for every instruction, so there the plain scans alone are cheaper.
constexpr bool block_scans = !console;

void sort_packed(std::uint64_t* a, std::int32_t lo, std::int32_t hi)
{
    while (lo < hi) {
        if (hi - lo == 1) {
            // Two positions: the scans exchange them exactly when the right key is not greater.
            const std::uint64_t x = a[lo], y = a[hi];
            const bool exchange = !after(y, bounds_of(x));
            a[lo] = exchange ? y : x;
            a[hi] = exchange ? x : y;
            return;
        }
        const Bounds b = bounds_of(a[(lo + hi) >> 1]);
        std::int32_t i = lo;
        std::int32_t j = hi;
        if constexpr (block_scans) {
            partition_blocks<64>(a, b, i, j);
            partition_blocks<8>(a, b, i, j);
        }
        while (i <= j) {
            // Each scan stops at the pivot or at an earlier stop at the latest, so it stays inside [lo, hi].
            if constexpr (console) {
                // Pointer scans: fewer instructions per position on the console, more on the host.
                const std::uint64_t* left = a + i;
                while (before(*left, b)) ++left;
                i = static_cast<std::int32_t>(left - a);
                const std::uint64_t* right = a + j;
                while (after(*right, b)) --right;
                j = static_cast<std::int32_t>(right - a);
            } else {
                while (before(a[i], b)) ++i;
                while (after(a[j], b)) --j;
            }
            if (i <= j) {
                // Reload both words here, so the console's left scan keeps to one load per position.
                if constexpr (console) asm("" ::: "memory");
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
        }
        // The two ranges are disjoint, so the order they are sorted in does not change the result.
        if (j - lo < hi - i) {
            sort_packed(a, lo, j);
            lo = i;
        } else {
            sort_packed(a, i, hi);
            hi = j;
        }
    }
}

}  // namespace

void sort_faces(std::int32_t lo, std::int32_t hi)
{
    if (lo < 0 || hi >= max_elements || lo >= hi) return;   // one position, or none, is already in order
    // Packing and unpacking go eight positions at a time, a fixed count the compiler turns into vector code.
    const std::int32_t end = hi + 1;
    std::int32_t p = lo;
    for (; p + 8 <= end; p += 8) {
        const std::int32_t* keys = depth_keys.data() + p;
        const std::uint16_t* faces = face_order.data() + p;
        std::uint64_t* out = packed.data() + p;
        for (int k = 0; k < 8; ++k) out[k] = pack(keys[k], faces[k]);
    }
    for (; p < end; ++p)
        packed[static_cast<std::size_t>(p)] = pack(depth_keys[static_cast<std::size_t>(p)], face_order[static_cast<std::size_t>(p)]);
    sort_packed(packed.data(), lo, hi);
    p = lo;
    for (; p + 8 <= end; p += 8) {
        const std::uint64_t* in = packed.data() + p;
        std::int32_t* keys = depth_keys.data() + p;
        std::uint16_t* faces = face_order.data() + p;
        for (int k = 0; k < 8; ++k) keys[k] = key_of(in[k]), faces[k] = face_of(in[k]);
    }
    for (; p < end; ++p) {
        depth_keys[static_cast<std::size_t>(p)] = key_of(packed[static_cast<std::size_t>(p)]);
        face_order[static_cast<std::size_t>(p)] = face_of(packed[static_cast<std::size_t>(p)]);
    }
}

}  // namespace pocket3d
