// What the Windows program does before it runs the driver (src/main_windows.cpp): the check of
// its module and the set-up of standard output, and its command line as the driver takes it.
// Implemented in startup_windows.cpp, which alone includes <windows.h>.
#pragma once

#include <string>
#include <vector>

namespace vellumine {

// Whether the system gives the program its own module handle (GetModuleHandleW(nullptr)).
bool ModuleHandleAvailable();

// Puts standard output, when there is one, in binary mode: the output stream writes CR LF
// itself, which text mode would write as CR CR LF.
void SetStdoutBinary();

// The program's arguments after its own path, split as CommandLineToArgvW splits the command
// line (quotes, backslashes) and converted from UTF-16 to UTF-8. Empty when the system cannot
// split it.
std::vector<std::string> CommandLineArguments();

}  // namespace vellumine
