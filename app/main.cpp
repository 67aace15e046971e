// pocket3d: a real-time software 3D renderer for a 320x240 handheld screen.
#include "app/platform.h"

int main(int argc, char** argv) { return pocket3d::run_program(argc, argv); }
