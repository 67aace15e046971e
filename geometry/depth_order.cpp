#include "geometry/depth_order.h"

#include <algorithm>

#include "geometry/transform.h"
#include "geometry/twins.h"

namespace pocket3d {

FixedArray<int32_t, max_elements> depth_keys;
FixedArray<uint16_t, max_elements> face_order;

typedef char view_vertex_is_12_bytes[sizeof(CompileCheck<sizeof(ViewVertex) == 12>)];

void compute_depth_keys(const Model& model)
{
    const int32_t n = std::min(clamp_int(model.face_count, 0, max_elements), static_cast<int32_t>(indexed_faces(model)));
    if (n == 0) return;
    const uint16_t* corner = &model.corner_vertices[0];
    // The console's loop: three halfword loads, three z loads at 12-byte steps and no more.
    if (geometry_twins)
        pocket3d_depth_keys(depth_keys.data(), face_order.data(), corner, &view_vertices[0].z, n);
    else
        depth_keys_reference(depth_keys.data(), face_order.data(), corner, &view_vertices[0].z, n);
}

void depth_keys_reference(int32_t* keys, uint16_t* faces, const uint16_t* corners, const int32_t* view_z,
                          int32_t count)
{
    for (int32_t f = 0; f < count; ++f, corners += 3) {
        keys[f] = depth_key(view_z[3 * corners[0]], view_z[3 * corners[1]], view_z[3 * corners[2]]);
        faces[f] = static_cast<uint16_t>(f);
    }
}

uint32_t depth_words_reference(uint32_t* words, const uint16_t* corners, const int32_t* view_z, int32_t count,
                               uint32_t bias)
{
    uint32_t spill = 0;
    for (int32_t f = 0; f < count; ++f, corners += 3) {
        const uint32_t d = static_cast<uint32_t>(
                               depth_key(view_z[3 * corners[0]], view_z[3 * corners[1]], view_z[3 * corners[2]])) -
                           bias;
        spill |= d;
        words[f] = (d << 16) | static_cast<uint32_t>(f);
    }
    return spill;
}

uint32_t pack_words_reference(uint32_t* out, const int32_t* keys, const uint16_t* faces, uint32_t groups,
                              uint32_t bias)
{
    uint32_t spill = 0;
    for (uint32_t p = 0; p < 4 * groups; ++p) {
        const uint32_t d = static_cast<uint32_t>(keys[p]) - bias;
        spill |= d;
        out[p] = (d << 16) | faces[p];
    }
    return spill;
}

void unpack_words_reference(const uint32_t* in, int32_t* keys, uint16_t* faces, uint32_t groups, uint32_t bias)
{
    for (uint32_t p = 0; p < 4 * groups; ++p) {
        keys[p] = static_cast<int32_t>((in[p] >> 16) + bias);
        faces[p] = static_cast<uint16_t>(in[p]);
    }
}

namespace {

// Key and face index in one word, so one exchange moves both and the key comparisons become word comparisons.
// Wide: the key, made unsigned by flipping its sign bit, in the high half of 64 bits and the index in the low
// half. Narrow, when the keys to sort lie within 2^16 of a base: the key's distance from the base in the
// high half of 32 bits. Both orders are the keys' order, so the sort makes the same exchanges either way.
FixedArray<uint64_t, max_elements> packed_wide;
// A spare word at each end: the console's scans read one word beyond the range they sort.
struct PaddedWords {
    uint32_t before;
    FixedArray<uint32_t, max_elements> words;
    uint32_t after;
};
PaddedWords padded_narrow;
FixedArray<uint32_t, max_elements>& packed_narrow = padded_narrow.words;

inline uint32_t unsigned_key(int32_t key) { return static_cast<uint32_t>(key) ^ 0x80000000u; }
inline int32_t signed_key(uint32_t u) { return static_cast<int32_t>(u ^ 0x80000000u); }

inline uint64_t pack_wide(int32_t key, uint16_t face) { return (static_cast<uint64_t>(unsigned_key(key)) << 32) | face; }
inline int32_t key_of(uint64_t w) { return signed_key(static_cast<uint32_t>(w >> 32)); }
inline uint16_t face_of(uint64_t w) { return static_cast<uint16_t>(w); }

inline int32_t key_of(uint32_t w, uint32_t base) { return signed_key((w >> 16) + base); }
inline uint16_t face_of(uint32_t w) { return static_cast<uint16_t>(w); }

inline uint32_t high(uint64_t w) { return static_cast<uint32_t>(w >> 32); }

// The console (32-bit ARM9: no branch prediction, no 64-bit compare) and the 64-bit host want different scans.
const bool console = geometry_twins;

// The pivot key p as two word bounds: key < p exactly when word < below, key > p exactly when word > above;
// for wide words also as the high half alone, p ^ 2^31, which the console compares in one 32-bit step.
template <class Word>
struct Bounds {
    Word below, above;
    uint32_t key;
};
inline Bounds<uint64_t> bounds_of(uint64_t pivot)
{
    const Bounds<uint64_t> b = {pivot & 0xFFFFFFFF00000000ULL, pivot | 0xFFFFFFFFULL, high(pivot)};
    return b;
}
inline Bounds<uint32_t> bounds_of(uint32_t pivot)
{
    const Bounds<uint32_t> b = {pivot & 0xFFFF0000u, pivot | 0xFFFFu, pivot >> 16};
    return b;
}
inline bool before(uint64_t w, const Bounds<uint64_t>& b) { return console ? high(w) < b.key : w < b.below; }
inline bool after(uint64_t w, const Bounds<uint64_t>& b) { return console ? high(w) > b.key : w > b.above; }
inline bool before(uint32_t w, const Bounds<uint32_t>& b) { return w < b.below; }
inline bool after(uint32_t w, const Bounds<uint32_t>& b) { return w > b.above; }

// Makes the very exchanges the plain scans below would make, a block at a time and without a branch per
// element. Inside [i, j] nothing has been exchanged yet, so the scans' k-th left stop (key >= p) and k-th right
// stop (key <= p) are the k-th such positions counted from each end, and they are exchanged as a pair as long
// as the left one lies below the right one; that holds while each block lies in [i, j] and the two blocks do
// not overlap. It stops when no whole block fits any more and leaves i and j where the scans would stand
// before looking for their next stops, with every stop not yet paired back inside [i, j].
template <int block, class Word>
void partition_blocks(Word* a, const Bounds<Word>& b, int32_t& i, int32_t& j)
{
    uint8_t left[block], right[block];
    int32_t left_base = 0, left_n = 0, left_at = 0;     // pending left stops: left_base + left[left_at..]
    int32_t right_base = 0, right_n = 0, right_at = 0;  // pending right stops: right_base - right[right_at..]
    for (;;) {
        if (left_at == left_n) {
            if (j - i + 1 < block) break;
            left_base = i, left_n = 0, left_at = 0;
#if defined(__clang__) || __GNUC__ >= 8
#pragma GCC unroll 64
#endif
            for (int32_t k = 0; k < block; ++k) {
                left[left_n] = static_cast<uint8_t>(k);
                left_n += !before(a[i + k], b);
            }
            i += block;
        }
        if (right_at == right_n) {
            if (j - i + 1 < block) break;
            right_base = j, right_n = 0, right_at = 0;
#if defined(__clang__) || __GNUC__ >= 8
#pragma GCC unroll 64
#endif
            for (int32_t k = 0; k < block; ++k) {
                right[right_n] = static_cast<uint8_t>(k);
                right_n += !after(a[j - k], b);
            }
            j -= block;
        }
        const int32_t pairs = std::min(left_n - left_at, right_n - right_at);
        for (int32_t k = 0; k < pairs; ++k)
            std::swap(a[left_base + left[left_at + k]], a[right_base - right[right_at + k]]);
        left_at += pairs;
        right_at += pairs;
    }
    // The scans would skip straight to the first stop not yet paired.
    if (left_at < left_n) i = left_base + left[left_at];
    if (right_at < right_n) j = right_base - right[right_at];
}

// The scans and exchanges of one partition with pointers that step as they load, and each exchange storing the
// two words the scans stopped on: fewer instructions and interlocks on the console, whose every branch costs.
// The same steps as the indexed loop below: scan, scan, and exchange while the stops have not crossed.
template <class Word>
inline void partition_by_pointers(Word* a, const Bounds<Word>& b, int32_t& i, int32_t& j)
{
    if (i > j) return;
    Word* left = a + i;
    Word* right = a + j;
    for (;;) {
        // Two positions a round: the console pays for every taken branch.
        Word x = *left;
        while (before(x, b)) {
            x = *++left;
            if (!before(x, b)) break;
            x = *++left;
        }
        Word y = *right;
        while (after(y, b)) {
            y = *--right;
            if (!after(y, b)) break;
            y = *--right;
        }
        if (left > right) break;
        *left++ = y;
        *right-- = x;
        if (left > right) break;
    }
    i = static_cast<int32_t>(left - a);
    j = static_cast<int32_t>(right - a);
}

// The block scans trade extra instructions for fewer mispredicted branches. The console predicts nothing and
// pays for every instruction, so there the plain scans alone are cheaper.
const bool block_scans = !console;

// The scheme's quicksort in C++, on every CPU: the reference of the console's narrow sort too.
template <class Word>
void quicksort_words(Word* a, int32_t lo, int32_t hi)
{
    while (lo < hi) {
        if (hi - lo == 1) {
            // Two positions: the scans exchange them exactly when the right key is not greater.
            const Word x = a[lo], y = a[hi];
            const bool exchange = !after(y, bounds_of(x));
            a[lo] = exchange ? y : x;
            a[hi] = exchange ? x : y;
            return;
        }
        const Bounds<Word> b = bounds_of(a[(lo + hi) >> 1]);
        int32_t i = lo;
        int32_t j = hi;
        if (block_scans) {
            partition_blocks<64>(a, b, i, j);
            partition_blocks<8>(a, b, i, j);
        }
        if (console) {
            partition_by_pointers(a, b, i, j);
        } else {
            while (i <= j) {
                // Each scan stops at the pivot or at an earlier stop at the latest, so it stays inside [lo, hi].
                while (before(a[i], b)) ++i;
                while (after(a[j], b)) --j;
                if (i <= j) {
                    std::swap(a[i], a[j]);
                    ++i;
                    --j;
                }
            }
        }
        // The two ranges are disjoint, so the order they are sorted in does not change the result.
        if (j - lo < hi - i) {
            quicksort_words(a, lo, j);
            lo = i;
        } else {
            quicksort_words(a, i, hi);
            hi = j;
        }
    }
}


template <class Word>
void sort_packed(Word* a, int32_t lo, int32_t hi)
{
    // The console's narrow words go to the assembly sort: the same scheme, no call per range.
    if (geometry_twins && sizeof(Word) == 4) {
        if (lo < hi) pocket3d_sort_words(reinterpret_cast<uint32_t*>(a) + lo, reinterpret_cast<uint32_t*>(a) + hi);
        return;
    }
    quicksort_words(a, lo, hi);
}

// Packs positions lo..hi, sorts them and unpacks them. Packing and unpacking go eight positions at a time, a
// fixed count the compiler turns into vector code.
void sort_wide(int32_t lo, int32_t hi)
{
    const int32_t end = hi + 1;
    int32_t p = lo;
    for (; p + 8 <= end; p += 8) {
        const int32_t* keys = depth_keys.data() + p;
        const uint16_t* faces = face_order.data() + p;
        uint64_t* out = packed_wide.data() + p;
        for (int k = 0; k < 8; ++k) out[k] = pack_wide(keys[k], faces[k]);
    }
    for (; p < end; ++p) packed_wide[static_cast<size_t>(p)] = pack_wide(depth_keys[static_cast<size_t>(p)], face_order[static_cast<size_t>(p)]);
    sort_packed(packed_wide.data(), lo, hi);
    for (p = lo; p + 8 <= end; p += 8) {
        const uint64_t* in = packed_wide.data() + p;
        int32_t* keys = depth_keys.data() + p;
        uint16_t* faces = face_order.data() + p;
        for (int k = 0; k < 8; ++k) keys[k] = key_of(in[k]), faces[k] = face_of(in[k]);
    }
    for (; p < end; ++p) {
        depth_keys[static_cast<size_t>(p)] = key_of(packed_wide[static_cast<size_t>(p)]);
        face_order[static_cast<size_t>(p)] = face_of(packed_wide[static_cast<size_t>(p)]);
    }
}

void sort_and_unpack_narrow(int32_t lo, int32_t hi, uint32_t base);

// Packs positions lo..hi as narrow words from `base`, sorts and unpacks them; returns false, having changed
// nothing but the packed words, when some key lies outside base..base + 65535.
bool sort_narrow(int32_t lo, int32_t hi, uint32_t base)
{
    const int32_t end = hi + 1;
    uint32_t spill = 0;   // every distance ORed together: 2^16 or more when one does not fit
    int32_t p = lo;
    if (geometry_twins) {
        // Single positions up to a word-aligned face, then four at a time in assembly. bias = base ^ 2^31 turns
        // the flip and subtraction into one subtraction, and the way back into one addition.
        const uint32_t bias = base ^ 0x80000000u;
        int32_t head = lo;
        while (head < end && (reinterpret_cast<size_t>(face_order.data() + head) & 3) != 0) ++head;
        for (; p < head; ++p) {
            const uint32_t d = unsigned_key(depth_keys[static_cast<size_t>(p)]) - base;
            spill |= d;
            packed_narrow[static_cast<size_t>(p)] = (d << 16) | face_order[static_cast<size_t>(p)];
        }
        const uint32_t groups = static_cast<uint32_t>(end - p) / 4;
        spill |= pocket3d_pack_words(packed_narrow.data() + p, depth_keys.data() + p, face_order.data() + p, groups,
                                     bias);
        p += static_cast<int32_t>(groups * 4);
    }
    for (; p + 8 <= end; p += 8) {
        const int32_t* keys = depth_keys.data() + p;
        const uint16_t* faces = face_order.data() + p;
        uint32_t* out = packed_narrow.data() + p;
        for (int k = 0; k < 8; ++k) {
            const uint32_t d = unsigned_key(keys[k]) - base;
            spill |= d;
            out[k] = (d << 16) | faces[k];
        }
    }
    for (; p < end; ++p) {
        const uint32_t d = unsigned_key(depth_keys[static_cast<size_t>(p)]) - base;
        spill |= d;
        packed_narrow[static_cast<size_t>(p)] = (d << 16) | face_order[static_cast<size_t>(p)];
    }
    if (spill > 0xFFFFu) return false;
    sort_and_unpack_narrow(lo, hi, base);
    return true;
}

// Sorts the narrow words of positions lo..hi, packed from `base`, and unpacks them into depth_keys and face_order.
void sort_and_unpack_narrow(int32_t lo, int32_t hi, uint32_t base)
{
    const int32_t end = hi + 1;
    sort_packed(packed_narrow.data(), lo, hi);
    int32_t p = lo;
    if (geometry_twins) {
        const uint32_t bias = base ^ 0x80000000u;
        int32_t head = lo;
        while (head < end && (reinterpret_cast<size_t>(face_order.data() + head) & 3) != 0) ++head;
        const uint32_t groups = static_cast<uint32_t>(end - head) / 4;
        for (; p < head; ++p) {
            depth_keys[static_cast<size_t>(p)] = key_of(packed_narrow[static_cast<size_t>(p)], base);
            face_order[static_cast<size_t>(p)] = face_of(packed_narrow[static_cast<size_t>(p)]);
        }
        pocket3d_unpack_words(packed_narrow.data() + p, depth_keys.data() + p, face_order.data() + p, groups, bias);
        p += static_cast<int32_t>(groups * 4);
    }
    for (; p + 8 <= end; p += 8) {
        const uint32_t* in = packed_narrow.data() + p;
        int32_t* keys = depth_keys.data() + p;
        uint16_t* faces = face_order.data() + p;
        for (int k = 0; k < 8; ++k) keys[k] = key_of(in[k], base), faces[k] = face_of(in[k]);
    }
    for (; p < end; ++p) {
        depth_keys[static_cast<size_t>(p)] = key_of(packed_narrow[static_cast<size_t>(p)], base);
        face_order[static_cast<size_t>(p)] = face_of(packed_narrow[static_cast<size_t>(p)]);
    }
}

// The window of 2^16 keys around a key, inside 0..2^32-1 so that the distances keep the keys' order.
uint32_t window_around(uint32_t key) { return std::min(std::max(key, 0x8000u) - 0x8000u, 0xFFFF0000u); }

}  // namespace

void sort_words_reference(uint32_t* first, uint32_t* last)
{
    quicksort_words(first, 0, static_cast<int32_t>(last - first));
}

void sort_faces(int32_t lo, int32_t hi)
{
    if (lo < 0 || hi >= max_elements || lo >= hi) return;   // one position, or none, is already in order
    // A model's keys usually span far less than 2^16 (its depth in 1/256 units): then the words are half as wide.
    // First try the 2^16 keys around the first one (a window inside 0..2^32-1, so the distances keep the keys'
    // order), which needs no pass of its own; else the window from the smallest key; else wide words.
    const uint32_t first = unsigned_key(depth_keys[static_cast<size_t>(lo)]);
    if (sort_narrow(lo, hi, window_around(first))) return;
    uint32_t smallest = first, largest = first;
    for (int32_t p = lo + 1; p <= hi; ++p) {
        const uint32_t u = unsigned_key(depth_keys[static_cast<size_t>(p)]);
        if (u < smallest) smallest = u;
        if (u > largest) largest = u;
    }
    if (largest - smallest > 0xFFFFu || !sort_narrow(lo, hi, smallest)) sort_wide(lo, hi);
}

void order_faces(const Model& model)
{
    const int32_t n = clamp_int(model.face_count, 0, max_elements);
    // One face or none, or faces without their corner indices: the two steps as they are written.
    if (n < 2 || static_cast<int32_t>(indexed_faces(model)) < n) {
        compute_depth_keys(model);
        sort_faces(0, wrap_sub(model.face_count, 1));
        return;
    }
    // The keys go straight into narrow words from the window around the first key, as sort_faces would pack
    // them from what compute_depth_keys leaves; the unpacking after the sort writes depth_keys and face_order.
    const uint16_t* corner = &model.corner_vertices[0];
    const uint32_t base = window_around(
        unsigned_key(depth_key(view_vertices[corner[0]].z, view_vertices[corner[1]].z, view_vertices[corner[2]].z)));
    const uint32_t bias = base ^ 0x80000000u;
    const uint32_t spill = geometry_twins ? pocket3d_depth_words(packed_narrow.data(), corner, &view_vertices[0].z, n, bias)
                                          : depth_words_reference(packed_narrow.data(), corner, &view_vertices[0].z, n, bias);
    if (spill > 0xFFFFu) {
        // A key outside the window: the two steps, which look for another window or take wide words.
        compute_depth_keys(model);
        sort_faces(0, n - 1);
        return;
    }
    sort_and_unpack_narrow(0, n - 1, base);
}

}  // namespace pocket3d
