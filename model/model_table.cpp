/*
 * Keeps the table of models, builds each from its source with a starting pose, and draws the
 * current one. At start-up build_models fills the slots and collects the reasons for any that were
 * refused. Per frame, animate_and_draw sets the angles from the elapsed time, transforms the
 * vertices and renders. The current model's index ties these together: it selects the slot, the
 * motion and whether the depth buffer is used.
 */
#include "model/model_table.h"

#include <algorithm>
#include <cmath>

#include "data/builtin.h"
#include "geometry/fixed_point.h"
#include "geometry/transform.h"
#include "model/builders.h"
#include "raster/render.h"

namespace pocket3d {

const char* const default_model_file = "./porsche.3do";

FixedArray<Model, model_slots> model_table;
int16_t current_model = 0;
int32_t elapsed_ms = 0;

const char* model_name(int32_t index)
{
    static const char* const names[model_count] = {"cube", "face mask", "cow", "teapot", "bust", "car"};
    return index >= 0 && index < model_count ? names[index] : "none";
}

// The meshes start as empty views, which build_compact_mesh refuses as shorter than a header, so a
// source left unset gives a reason and an empty model.
ModelSources::ModelSources() : model_file(default_model_file)
{
    for (int k = 0; k < mesh_models; ++k) meshes[k] = byte_view(0, 0);
}

ModelSources builtin_sources()
{
    ModelSources s;
    const ByteView meshes[mesh_models] = {data::face_mask_mesh, data::cow_mesh, data::teapot_mesh, data::bust_mesh};
    const char* const names[mesh_models] = {"built-in face_mask.mesh", "built-in cow.mesh", "built-in teapot.mesh",
                                            "built-in bust.mesh"};
    for (int k = 0; k < mesh_models; ++k) {
        s.meshes[k] = meshes[k];
        s.mesh_names[k] = names[k];
    }
    return s;
}

namespace {
// Model 1 is stored wound the other way; after its normals are built its corners 0 and 2 trade vertices.
void swap_first_and_last_corner(Model& model)
{
    for (size_t f = 0; f < model.faces.size(); ++f) std::swap(model.faces[f].corners[0].vertex, model.faces[f].corners[2].vertex);
}
}  // namespace

// Returns an empty string or the reason with the source's name in front. A refused model still
// gets its pose below, so its slot stays usable and draws as nothing.
std::string build_model(Model& model, int32_t index, const ModelSources& sources)
{
    std::string why;
    switch (index) {
    case 0:
        build_cube(model);
        break;
    case 1: case 2: case 3: case 4: {
        const int32_t flip = index == 1 ? 0 : 1;
        why = build_compact_mesh(model, sources.meshes[static_cast<size_t>(index - 1)], flip);
        if (!why.empty()) why = sources.mesh_names[static_cast<size_t>(index - 1)] + ": " + why;
        // This runs after a refusal too, when there are no faces and the swap does nothing. The
        // corners were already indexed inside build_compact_mesh, in the order before the swap, so
        // they are indexed again; the normals are kept as built from the stored winding.
        if (index == 1) {
            swap_first_and_last_corner(model);
            index_corners(model);
        }
        break;
    }
    case 5:
        why = read_model_file(sources.model_file.c_str(), model, 1, car_scale);
        if (!why.empty()) why = sources.model_file + ": " + why;
        break;
    default:
        // Leaves before the pose table, which has no row for such an index; the model is
        // untouched.
        return std::string();
    }
    // Initial poses; what is not listed stays 0.
    static const float pose[model_count][4] = {
        // angle_y, angle_z, pos_y, pos_z
        {0, 0, 0, 256.0f},
        {-quarter_turn, -quarter_turn, -16.0f, 96.0f},
        {0, 0, 0, 128.0f},
        {0, 0, 0, 128.0f},
        {0, 0, 0, 80.0f},
        {0, 0, 180.0f, 1024.0f},
    };
    // Set for each model, because the builders leave the pose alone apart from the cube's pos_z.
    model.angle_x = 0;
    model.pos_x = 0;
    model.angle_y = pose[index][0];
    model.angle_z = pose[index][1];
    model.pos_y = pose[index][2];
    model.pos_z = pose[index][3];
    return why;
}

// One refusal does not stop the rest. The result lists failures only, so a position in it is not a
// model index; the source name in each line tells which one it was.
std::vector<std::string> build_models(const ModelSources& sources)
{
    std::vector<std::string> refused;
    for (uint32_t index = 0; index < static_cast<uint32_t>(model_count); ++index) {
        std::string why = build_model(model_table[index], static_cast<int32_t>(index), sources);
        if (!why.empty()) refused.push_back(why);
    }
    return refused;
}

// The angles come from t alone and not from the previous frame, so uneven frame times cause no
// drift. At t = 1024 model 0 has angle_x 2.0 and angle_y about -1.33, and model 2 has angle_y
// -1.0. angle_z and the position keep their starting values.
void animate(Model& model, int32_t index, int32_t t)
{
    // Each expression in double precision, rounded once to single precision when stored.
    const double td = t;
    const double neg = wrap_neg(t);
    const double inv_512 = 0.001953125;     // 2^-9
    const double inv_1024 = 0.0009765625;   // 2^-10
    switch (index) {
    case 0:
    case 3:
        model.angle_x = static_cast<float>(td * inv_512);
        model.angle_y = static_cast<float>(neg / 768.0);
        break;
    case 1:
        model.angle_x = static_cast<float>(std::sin(td * inv_512));
        // Swings 0.75 either side of about a quarter turn, so between roughly 0.82 and 2.32
        // radians, where most other models turn steadily.
        model.angle_y = static_cast<float>(0.75 * std::sin(td / 768.0) + 1.570758465);
        break;
    case 2:
    case 4:
        model.angle_y = static_cast<float>(neg * inv_1024);
        break;
    case 5:
        model.angle_x = quarter_turn;
        model.angle_y = static_cast<float>(neg / 768.0);
        break;
    default:
        break;
    }
}

void animate_and_draw(FrameBuffer pixels)
{
    if (current_model < 0 || current_model >= model_count) return;
    Model& model = model_table[static_cast<size_t>(current_model)];
    animate(model, current_model, elapsed_ms);
    // Must follow animate, whose angles it reads, and come before render_model, which draws from
    // the view and screen points it writes. The result is valid for this frame's pose only.
    const bool points_near = transform_model(model);
    // Set on each frame, since current_model may have changed since the last one.
    use_depth_buffer = current_model == car_model ? 1 : 0;
    render_model(model, shade_ramp, data::env_texture.data(), data::env_texture_size, pixels, points_near);
}

}  // namespace pocket3d
