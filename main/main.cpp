// Talmik7: the dyno operator program.
#include "shell/Startup.h"

int main(int argc, char** argv) { return talmik7::shell::Talmik7Main(argc, argv); }
