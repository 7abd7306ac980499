#include "program/main_program.h"

int main(int argc, char** argv) { return vrx::MAIN__(argc, argv); }
