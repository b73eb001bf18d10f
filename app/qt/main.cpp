/*
 * Hands ProgramStart the program name, or a fixed name when argv has none.
 */
#include "app/qt/program_start.h"

int main(int argc, char** argv) {
  static char fallbackName[] = "tieba-harvester";
  return tieba::ProgramStart(argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName);
}
