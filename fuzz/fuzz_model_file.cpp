// Fuzz target: the model file reader on any bytes, then the model drawn in every mode, through the painter's
// methods and through the car's depth-buffered ones.
#include <sys/mman.h>
#include <unistd.h>

#include <utility>

#include "fuzz/frame_check.h"
#include "model/model_table.h"

using namespace pocket3d;

namespace {
int file_fd = -1;
ModelSources sources;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start_up();
    // The bytes go to an in-memory file, read back by path as the program reads ./porsche.3do.
    file_fd = memfd_create("pocket3d-fuzz.3do", 0);
    if (file_fd < 0) fuzz::fail("memfd_create");
    sources = builtin_sources();
    sources.model_file = "/proc/self/fd/" + std::to_string(file_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (ftruncate(file_fd, 0) != 0 || pwrite(file_fd, data, size, 0) != static_cast<ssize_t>(size))
        fuzz::fail("cannot write the input file");

    Model& car = model_table[car_model];
    fuzz::tally = {true, 0, 0};
    const std::string why = build_model(car, car_model, sources);
    fuzz::tally.counting = false;
    fuzz::check_allocation_bound(size);
    fuzz::check_result(why, car);
    if (!why.empty() && why.rfind(sources.model_file + ": ", 0) != 0) fuzz::fail("refusal does not name the file:", why);

    const std::int32_t times[] = {0, fuzz::time_from(data, size)};
    for (std::int32_t t : times) fuzz::draw_and_check(car_model, t);
    // The same model in a painter's slot (its own pose travels with it), then back.
    constexpr std::int16_t painter_slot = 3;
    std::swap(model_table[painter_slot], car);
    for (std::int32_t t : times) fuzz::draw_and_check(painter_slot, t);
    std::swap(model_table[painter_slot], car);
    return 0;
}
