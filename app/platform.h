// The SDL shell: set-up, the frame loop around draw_pass, events, and the way out.
#pragma once

namespace pocket3d {

// Runs the program; returns the process status.
int run_program(int argc, char** argv);

}  // namespace pocket3d
