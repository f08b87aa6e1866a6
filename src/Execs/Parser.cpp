// The program's entry (placeholder until the driver lands): the usage message without arguments.
#include <cstdio>

int main(int argc, char** /*argv*/) {
  if (argc < 2) {
    std::fputs("No command-line arguments given.\n"
               "Please specify the file to parse as first argument.\n"
               "And the file to write to as an optional second argument.\n",
               stdout);
    return 0;
  }
  std::fputs("corvane: not built yet\n", stderr);
  return 1;
}
