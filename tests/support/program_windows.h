// What the tests need to run Windows programs as a user does: command lines, and message boxes
// read and answered from another process or from another thread of the same one. A box's
// caption and text are read from its dialog window (class #32770, the text in the static
// control 0xFFFF) and its OK button is pressed. This works on Windows and under Wine, whose
// null display driver still makes the windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellumine::test {

// The command line that CommandLineToArgvW (and the C runtime) splits into args again, in
// UTF-16: each argument quoted where it has to be, with the backslashes before a quote doubled.
std::u16string CommandLine(const std::vector<std::u16string>& args);

struct ShownBox {
    std::u16string caption;
    std::u16string text;
};

// A message box that process pid shows now (its dialog window), or null.
void* FindMessageBox(uint32_t pid);

// The caption and text of the box.
ShownBox ReadMessageBox(void* dialog);

// Presses the box's OK button and waits until the box is gone (10 s at most).
void AnswerMessageBox(void* dialog);

// The box as the Linux program writes the same message to standard error, in UTF-8: the text,
// and a line feed unless it ends with one. A caption other than the program's, "Vellumine",
// comes first in brackets, so that a comparison with the expected messages fails on it.
std::string AsMessageLine(const ShownBox& box);

}  // namespace vellumine::test
