// Services of the operating system the program uses: messages to the user, the command line
// checks, reading the input file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellumine {

// Shows an error message: written to standard error in UTF-8, with a line feed added unless
// the text already ends with one.
void AfxMessageBox(const std::u16string& text);

// True when standard output is closed or is a terminal, where text cannot be collected.
bool StdoutNotRedirected();

// Reads a whole file. Throws CFileException (path and the system's reason) when it cannot
// be opened or read, CMemoryException when it is too large for the file image.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

}  // namespace vellumine
