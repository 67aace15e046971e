// Fuzz target: the compact mesh builder on any bytes, as --mesh-file hands them to one of the four mesh slots
// (picked by the input's length, so every slot's pose and winding is reached), then drawn in every mode.
#include "fuzz/frame_check.h"
#include "model/model_table.h"

using namespace pocket3d;

namespace {
ModelSources sources;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start_up();
    sources = builtin_sources();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy the exact size of the input, so reading one byte past it is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto slot = static_cast<std::int16_t>(1 + size % 4);
    ModelSources s = sources;
    s.meshes[static_cast<std::size_t>(slot - 1)] = byte_view(bytes.data(), bytes.size());

    Model& model = model_table[static_cast<std::size_t>(slot)];
    fuzz::tally = {true, 0, 0};
    const std::string why = build_model(model, slot, s);
    fuzz::tally.counting = false;
    fuzz::check_allocation_bound(size);
    fuzz::check_result(why, model);

    for (std::int32_t t : {0, fuzz::time_from(data, size)}) fuzz::draw_and_check(slot, t);
    return 0;
}
