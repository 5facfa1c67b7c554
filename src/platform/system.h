// Services of the operating system the program uses: messages to the user and the command
// line checks. Reading the input file is in file_image.h.
#pragma once

#include <string>

namespace vellumine {

// Shows an error message: written to standard error in UTF-8, with a line feed added unless
// the text already ends with one.
void AfxMessageBox(const std::u16string& text);

// True when standard output is closed or is a terminal, where text cannot be collected.
bool StdoutNotRedirected();

}  // namespace vellumine
