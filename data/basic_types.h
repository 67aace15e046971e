// What every layer builds on: the exact-width integers, a compile-time check and a fixed array whose index is
// checked in the sanitizer builds. Plain C++98, so the console's GCC 4.x compilers take it as it is.
#pragma once

// Old glibc declares the limit and constant macros for C++ only when asked to.
#ifndef __STDC_LIMIT_MACROS
#define __STDC_LIMIT_MACROS 1
#endif
#ifndef __STDC_CONSTANT_MACROS
#define __STDC_CONSTANT_MACROS 1
#endif
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>

namespace pocket3d {

const int32_t int32_max = 0x7FFFFFFF;
const int32_t int32_min = -int32_max - 1;

// A relation between constants that must hold at compile time: CompileCheck<false> has no definition, so
// `typedef char name[sizeof(CompileCheck<relation>)];` does not compile when the relation breaks.
template <bool holds> struct CompileCheck;
template <> struct CompileCheck<true> {
    char ok;
};

// A fixed-size array as plain storage (an aggregate, zero-filled in static storage). `[]` aborts on an index
// outside 0..N-1 when POCKET3D_CHECKED_INDEX is defined (the sanitizer builds) and costs nothing otherwise.
template <class T, size_t N>
struct FixedArray {
    T items[N];

    T& operator[](size_t i)
    {
        check(i);
        return items[i];
    }
    const T& operator[](size_t i) const
    {
        check(i);
        return items[i];
    }
    T* data() { return items; }
    const T* data() const { return items; }
    static size_t size() { return N; }
    T* begin() { return items; }
    T* end() { return items + N; }
    const T* begin() const { return items; }
    const T* end() const { return items + N; }
    void fill(const T& value)
    {
        for (size_t i = 0; i < N; ++i) items[i] = value;
    }

    static void check(size_t i)
    {
#ifdef POCKET3D_CHECKED_INDEX
        if (i >= N) std::abort();
#else
        (void)i;
#endif
    }
};

// A read-only run of bytes held elsewhere (an embedded mesh, a file's contents). An aggregate, so the embedded
// meshes are constants ready before any code runs.
struct ByteView {
    const uint8_t* bytes;
    size_t length;

    const uint8_t* data() const { return bytes; }
    size_t size() const { return length; }
    const uint8_t* begin() const { return bytes; }
    const uint8_t* end() const { return bytes + length; }
    uint8_t operator[](size_t i) const
    {
#ifdef POCKET3D_CHECKED_INDEX
        if (i >= length) std::abort();
#endif
        return bytes[i];
    }
};

inline ByteView byte_view(const uint8_t* bytes, size_t length)
{
    const ByteView view = {bytes, length};
    return view;
}

}  // namespace pocket3d
