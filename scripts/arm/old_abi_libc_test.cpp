// The old-ABI C and C++ library of scripts/arm/old-abi-libc.sh as a program uses it, run under qemu-arm by
// scripts/arm/old-toolchain-check.sh: the ABI's witnesses, float and double, stdio to a file, the calls whose
// flags and records newlib and Linux lay out differently, malloc, setjmp, a static constructor and destructor,
// throw and catch. C++98 for GCC 4.1.2. One line per check ("ok NAME" or "FAIL NAME: why"), then
// "N of M checks passed"; exits 1 if any failed. The last line, after main, is the static destructor's.
// Usage: old_abi_libc_test DIR   (an empty writable folder for its files)
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Changed only in check(); main adds the two for its summary line and takes its exit code from
// checks_failed.
int checks_passed = 0;
int checks_failed = 0;

// The caller builds `why` before the call whether the check passes or not; it is printed only on a
// failure.
void check(bool ok, const char* name, const std::string& why)
{
    if (ok) {
        std::printf("ok %s\n", name);
        ++checks_passed;
    } else {
        std::printf("FAIL %s: %s\n", name, why.c_str());
        ++checks_failed;
    }
}

// Bytes appear in memory order, so the word order of a double can be read off directly. The buffer
// just fits one step: a space, two digits and the terminating zero. The first byte has no space,
// and n = 0 gives an empty string.
std::string hex_bytes(const void* p, size_t n)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::sprintf(b, i ? " %02x" : "%02x", static_cast<const unsigned char*>(p)[i]);
        s += b;
    }
    return s;
}

// The value fills the first bytes of a zeroed 64-bit integer, which are its low ones on a
// little-endian machine: a float compares as 0x3e99999a with nothing above it. T may be at most 8
// bytes wide.
template <class T> unsigned long long bits_of(T value)
{
    unsigned long long out = 0;
    std::memcpy(&out, &value, sizeof value);
    return out;
}

// The value as the ABI keeps it in memory, high word first for a double: FPA order.
unsigned long long fpa_bits(double value)
{
    // 1.0 lies in memory as 00 00 f0 3f 00 00 00 00, so words[0] is 0x3ff00000 and words[1] is 0:
    // the result is the usual 0x3ff0000000000000.
    unsigned int words[2];
    std::memcpy(words, &value, sizeof words);
    return (static_cast<unsigned long long>(words[0]) << 32) | words[1];
}

// Set by a static constructor before main; the destructor writes the program's last line.
int constructed = 0;
// The counter starts as a plain 0, so main can tell whether start-up code ran this constructor:
// without it the value stays 0. The destructor runs after main has returned, hence after the
// summary line.
struct Constructed {
    Constructed() { constructed = 1234; }
    ~Constructed() { std::printf("static destructor ran\n"); }
};
Constructed constructed_object;

struct Shape {
    virtual ~Shape() {}
    virtual int corners() const = 0;
};
struct Triangle : Shape {
    int corners() const { return 3; }
};

// Called with 5, it nests six calls. The innermost throws before making its string, so unwinding
// has five strings to destroy. The depth must not be negative, or the recursion never meets 0.
void throw_from_depth(int depth)
{
    if (depth == 0) throw std::runtime_error("thrown");
    std::string keep(64, 'x');  // a destructor to run while unwinding
    throw_from_depth(depth - 1);
}

// Filled by setjmp in main. jump_back may be called only while that main frame is still active,
// and it does not return to its caller.
std::jmp_buf jump_buffer;
void jump_back(int value) { std::longjmp(jump_buffer, value); }

// An empty result means the size is right, so callers use it both as the test and as the reason to
// print. It looks the file up by path, so buffered output must have been closed first.
std::string file_size_why(const char* path, long want)
{
    struct stat st;
    if (stat(path, &st) != 0) return std::string("stat: ") + std::strerror(errno);
    char b[96];
    std::sprintf(b, "size %ld, want %ld", static_cast<long>(st.st_size), want);
    return st.st_size == want ? "" : b;
}

}  // namespace

int main(int argc, char** argv)
{
    // Wrong usage exits with 2, which keeps it apart from the 1 of a failed check.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];

    // ---- the old ABI: 4-byte alignment of long long, doubles in FPA word order, no EABI build
    struct IntThenLong {
        int a;
        long long b;
    };
    // With 4-byte alignment b starts at offset 4, and 4 + 8 = 12. Aligned to 8 it would start at
    // offset 8 and make 16.
    check(sizeof(IntThenLong) == 12, "abi: sizeof {int; long long} is 12 (EABI: 16)",
          "it is " + std::string(sizeof(IntThenLong) == 16 ? "16" : "neither"));
    const double one = 1.0;
    const unsigned char fpa_one[8] = {0x00, 0x00, 0xf0, 0x3f, 0x00, 0x00, 0x00, 0x00};
    check(std::memcmp(&one, fpa_one, 8) == 0, "abi: 1.0 is 00 00 f0 3f 00 00 00 00 (FPA word order)",
          hex_bytes(&one, 8));
#ifdef __ARM_EABI__
    // Compiled only into an EABI build, so the total in the summary is one lower without it.
    check(false, "abi: not built for the EABI", "__ARM_EABI__ is defined");
#endif

    // ---- float and double through libfloat (volatile: computed at run time, not folded)
    volatile double tenth = 0.1, fifth = 0.2, three = 3.0, minus = -2.75;
    volatile float tenth_f = 0.1f, fifth_f = 0.2f;
    const double third = 1.0 / three;
    // 0.1 + 0.2 falls exactly halfway between the doubles ending in 333 and 334 and must go to the
    // even one, 334; plain truncation would give 333. The difference ends in 0 because the
    // subtraction carries on the rounding errors of its operands.
    check(fpa_bits(tenth + fifth) == 0x3fd3333333333334ULL && fpa_bits(third) == 0x3fd5555555555555ULL &&
              fpa_bits(tenth * three) == 0x3fd3333333333334ULL && fpa_bits(third - fifth) == 0x3fc1111111111110ULL,
          "double: + - * / round to nearest", "1 / 3 is " + hex_bytes(&third, 8));
    const float sum_f = tenth_f + fifth_f;
    // 1/3 must round up here: cutting off the extra bits would give 0x3eaaaaaa instead of
    // 0x3eaaaaab.
    const float narrowed = static_cast<float>(third);
    check(bits_of(sum_f) == 0x3e99999aULL && bits_of(narrowed) == 0x3eaaaaabULL &&
              bits_of(tenth_f * fifth_f) == 0x3ca3d70bULL && bits_of(tenth_f / fifth_f) == 0x3f000000ULL,
          "float: + * / and double to float", hex_bytes(&sum_f, 4) + ", " + hex_bytes(&narrowed, 4));
    // Conversion to int drops the fraction towards zero: -2.75 becomes -2, where rounding down
    // would give -3.
    check(static_cast<int>(minus) == -2 && static_cast<double>(static_cast<int>(three) * 7) == 21.0 &&
              tenth < fifth && !(fifth < tenth) && tenth != fifth && minus < 0.0,
          "double: conversions and comparisons", "wrong");
    char text[64];
    std::sprintf(text, "%.17g %g %.3f", static_cast<double>(tenth), static_cast<double>(minus),
                  std::strtod("2.5e3", 0));
    check(std::string(text) == "0.10000000000000001 -2.75 2500.000", "stdio: printf and strtod of doubles", text);
    volatile long long big = 1000000000000LL;
    // The value needs more than 32 bits, so both halves take part: 7 * 142857142857 =
    // 999999999999, which leaves 1.
    check(big / 7 == 142857142857LL && big % 7 == 1 && (big >> 20) == 953674LL && big * -3 == -3000000000000LL,
          "long long: / % >> *", "wrong");

    // ---- stdio to a file: text, a frame-sized fwrite, appending, reading back
    const std::string stdio_path = dir + "/stdio.bin";
    std::vector<unsigned char> frame(153600);
    // i * 7 alone repeats every 256 bytes; adding i >> 9 shifts the pattern by one for each
    // 512-byte block. Byte 0 is 0 and byte 512 is 1, so a block read from the wrong neighbouring
    // place shows.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
    std::FILE* f = std::fopen(stdio_path.c_str(), "wb");
    // "pocket3d 42" and its newline are 12 characters. fclose comes last in the chain because the
    // size is measured by path afterwards, when the buffer must be on disk.
    bool written = f && std::fprintf(f, "pocket3d %d\n", 42) == 12 &&
                   std::fwrite(&frame[0], 1, frame.size(), f) == frame.size() && std::fclose(f) == 0;
    check(written && file_size_why(stdio_path.c_str(), 12 + 153600).empty(), "stdio: fopen(\"wb\"), fwrite, fclose",
          written ? file_size_why(stdio_path.c_str(), 12 + 153600) : std::strerror(errno));
    f = std::fopen(stdio_path.c_str(), "ab");
    written = f && std::fputs("end\n", f) >= 0 && std::fclose(f) == 0;
    check(written && file_size_why(stdio_path.c_str(), 12 + 153600 + 4).empty(), "stdio: fopen(\"ab\") appends",
          written ? file_size_why(stdio_path.c_str(), 12 + 153600 + 4) : std::strerror(errno));
    f = std::fopen(stdio_path.c_str(), "rb");
    std::vector<unsigned char> back(frame.size());
    char line[32] = "";
    int number = 0;
    // The order follows the file: fgets takes the text up to its newline, so fread starts at the
    // first frame byte, and after the appended line nothing may remain.
    bool read_back = f && std::fgets(line, sizeof line, f) && std::sscanf(line, "pocket3d %d", &number) == 1 &&
                     std::fread(&back[0], 1, back.size(), f) == back.size() && back == frame &&
                     std::fgets(line, sizeof line, f) && std::string(line) == "end\n" && std::fgetc(f) == EOF;
    if (f) std::fclose(f);
    check(read_back && number == 42, "stdio: fopen(\"rb\") reads it all back", "different");
    // Cleared so that ENOENT below can only come from this fopen.
    errno = 0;
    f = std::fopen((dir + "/missing/file").c_str(), "r");
    check(!f && errno == ENOENT, "stdio: a missing file is ENOENT", std::strerror(errno));

    // ---- open's flags and the stat records, translated between newlib and Linux
    const std::string flag_path = dir + "/flags.bin";
    // 022 and 0640 share no bits, so the file keeps exactly the mode asked for and fstat can
    // compare it whole.
    umask(022);
    int fd = open(flag_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0640);
    const int again = open(flag_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0640);
    // Saved at once, since the printing and closing that follow may change errno.
    const int again_errno = errno;
    check(fd >= 0 && again < 0 && again_errno == EEXIST, "open: O_CREAT | O_EXCL, then EEXIST",
          std::strerror(fd < 0 ? errno : again_errno));
    if (fd >= 0) close(fd);
    if (again >= 0) close(again);
    fd = open(flag_path.c_str(), O_WRONLY | O_APPEND);
    const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    // The access mode is a value within O_ACCMODE and not a set of separate bits, so it is masked
    // and compared, while the others are tested bit by bit.
    check(flags >= 0 && (flags & O_ACCMODE) == O_WRONLY && (flags & O_APPEND) && !(flags & O_NONBLOCK),
          "fcntl: F_GETFL gives O_WRONLY | O_APPEND", flags < 0 ? std::strerror(errno) : "other flags");
    check(fd >= 0 && write(fd, "abc", 3) == 3, "write: 3 bytes", std::strerror(errno));
    struct stat st;
    // Zeroed because a failure prints the whole record: bytes fstat did not fill show as 00, and a
    // field in the wrong place can be found.
    std::memset(&st, 0, sizeof st);
    check(fd >= 0 && fstat(fd, &st) == 0 && st.st_size == 3 && S_ISREG(st.st_mode) && (st.st_mode & 0777) == 0640 &&
              st.st_nlink == 1 && st.st_mtime > 1000000000L,
          "fstat: size, type, mode (umask 022), links, time", hex_bytes(&st, sizeof st));
    check(fd >= 0 && !isatty(fd), "isatty: a file is no terminal", "it says it is");
    if (fd >= 0) close(fd);
    fd = open(flag_path.c_str(), O_RDWR | O_TRUNC);
    check(fd >= 0 && fstat(fd, &st) == 0 && st.st_size == 0, "open: O_TRUNC empties it", std::strerror(errno));
    if (fd >= 0) close(fd);
    const std::string link_path = dir + "/link";
    // The target is relative to the link's own folder, so it resolves to flag_path whatever the
    // working directory is. Both calls reuse st, so each type test must directly follow its call.
    check(symlink("flags.bin", link_path.c_str()) == 0 && lstat(link_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
              stat(link_path.c_str(), &st) == 0 && S_ISREG(st.st_mode),
          "lstat and stat: a link and its file", std::strerror(errno));
    check(stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && stat((dir + "/none").c_str(), &st) < 0 &&
              errno == ENOENT,
          "stat: a folder, and ENOENT", std::strerror(errno));
    // A flags.bin left behind would make the O_EXCL open fail on a next run in the same folder.
    check(unlink(link_path.c_str()) == 0 && unlink(flag_path.c_str()) == 0 && unlink(stdio_path.c_str()) == 0 &&
              access(flag_path.c_str(), F_OK) < 0,
          "unlink: the files are gone", std::strerror(errno));

    // ---- malloc: many small blocks, a large one, realloc and calloc
    std::vector<unsigned char*> blocks;
    bool heap_ok = true;
    for (int i = 0; i < 2000; ++i) {
        // Sizes run from 1 to 3000: i = 0 gives 1, i = 100 gives 3700 % 3000 + 1 = 701. The loop
        // below recomputes the size with the same formula, so the two must change together.
        const size_t n = 1 + (i * 37) % 3000;
        unsigned char* p = static_cast<unsigned char*>(std::malloc(n));
        if (!p) { heap_ok = false; break; }
        // Each block is filled with the low byte of its number, so blocks that overlap spoil each
        // other's first or last byte.
        std::memset(p, i & 0xff, n);
        blocks.push_back(p);
    }
    // Runs over the blocks actually obtained, and frees each one even after a mismatch.
    for (size_t i = 0; i < blocks.size(); ++i) {
        const size_t n = 1 + (i * 37) % 3000;
        heap_ok = heap_ok && blocks[i][0] == (i & 0xff) && blocks[i][n - 1] == (i & 0xff);
        std::free(blocks[i]);
    }
    unsigned char* large = static_cast<unsigned char*>(std::malloc(8 << 20));
    heap_ok = heap_ok && large;
    if (large) {
        large[0] = 1;
        large[(8 << 20) - 1] = 2;
        // The marks at both ends of the old 8 MiB must survive the growth, whether the block is
        // moved or extended.
        large = static_cast<unsigned char*>(std::realloc(large, 12 << 20));
        heap_ok = heap_ok && large && large[0] == 1 && large[(8 << 20) - 1] == 2;
        std::free(large);
    }
    // Coming after the frees, this may be given memory that still holds old bytes, which calloc
    // has to clear.
    int* zeros = static_cast<int*>(std::calloc(1000, sizeof(int)));
    heap_ok = heap_ok && zeros && zeros[0] == 0 && zeros[999] == 0;
    std::free(zeros);
    check(heap_ok, "malloc: 2000 blocks, 8 MiB grown to 12, calloc", "a block failed or lost its contents");

    // ---- setjmp and longjmp (0 comes back as 1)
    volatile int jumps = 0;
    const int value = setjmp(jump_buffer);
    // setjmp returns twice: first 0, then the value from longjmp. Testing jumps and not value
    // keeps this from looping if a 0 came back; jumps is volatile because it changes between the
    // two returns.
    if (jumps == 0) {
        jumps = 1;
        jump_back(0);
    }
    check(jumps == 1 && value == 1, "setjmp: longjmp(buf, 0) returns 1", "wrong value");

    // ---- C++: a static constructor, throw and catch through frames, the library's containers, a virtual call
    check(constructed == 1234, "c++: a static constructor ran before main", "it did not");
    std::string caught;
    try {
        throw_from_depth(5);
    } catch (const std::exception& e) {
        // Copied out because the exception object ends with the handler.
        caught = e.what();
    }
    check(caught == "thrown", "c++: throw std::runtime_error, catch std::exception&", "caught '" + caught + "'");
    int rethrown = 0;
    try {
        try {
            throw 7;
        } catch (...) {
            // A bare throw passes on the same int, which the outer handler must receive as 7.
            throw;
        }
    } catch (int n) {
        rethrown = n;
    }
    check(rethrown == 7, "c++: rethrow an int", "wrong");
    std::vector<int> numbers;
    for (int i = 0; i < 10000; ++i) numbers.push_back(i);
    long sum = 0;
    // 9999 * 10000 / 2 = 49995000, which fits a 32-bit long; a number lost while the vector
    // regrows would change it.
    for (size_t i = 0; i < numbers.size(); ++i) sum += numbers[i];
    std::string words = "frame";
    words += std::string(3, '!');
    Triangle triangle;
    // Called through the base reference, corners() must be found through the object's virtual
    // table.
    const Shape& shape = triangle;
    check(sum == 49995000L && words == "frame!!!" && shape.corners() == 3, "c++: vector, string, a virtual call",
          "wrong");

    std::printf("%d of %d checks passed\n", checks_passed, checks_passed + checks_failed);
    return checks_failed ? 1 : 0;
}
