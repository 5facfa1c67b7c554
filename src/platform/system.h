// Services of the operating system the program uses: messages to the user, the command line
// checks and the system's texts for errors. Reading the input file is in file_image.h. The
// Linux implementation is system.cpp, the Windows one system_windows.cpp.
#pragma once

#include <string>

namespace vellumine {

// Shows an error message. On Linux it is written to standard error in UTF-8, with a line feed
// added unless the text already ends with one; on Windows it is a message box captioned
// "Vellumine" with the error icon, showing the text as it is, which the user closes.
void AfxMessageBox(const std::u16string& text);

// True when standard output is closed or is a terminal (a console on Windows), where text
// cannot be collected.
bool StdoutNotRedirected();

// The system's text for the error code of a file that could not be opened or read
// (CFileException::m_nOsError): strerror's for an errno value on Linux, FormatMessage's for a
// Win32 error code on Windows, without the line break that ends it there.
std::u16string FileErrorText(int code);

}  // namespace vellumine
