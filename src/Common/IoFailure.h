#pragma once
// An input or output failure of the process: a file that cannot be opened, read or written. It is
// not a parse error; it travels as an exception to the program's entry, which reports it.

#include <string>

namespace corvane {

struct IoFailure {
  std::string path;       // exactly as given on the command line
  std::string operation;  // "openFile" for an open failure
  int error = 0;          // the errno value
};

}  // namespace corvane
