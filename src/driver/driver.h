// The top of the program: the entry function, error reporting, opening the one document and
// the extraction driver's page loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "platform/exceptions.h"
#include "platform/output.h"

namespace vellumine {

// Formats nothing itself: shows text as an error message.
void ErrorBox(const std::u16string& text);
// Shows an exception's message followed by a line break ("Exception thrown" when it has none).
void ReportException(const CException& e);
// Closes the document, opens path in it and reports a failure; true when opened.
bool OpenDocument(CPDFDoc& doc, const std::string& path);
// Runs the page loop, writing the text to output, then closes output. An exception that
// leaves a page is passed on after output has been closed. Returns false when closing the
// output failed (the failure has been reported).
bool ExtractText(CPDFDoc& doc, COutputStream& output);

// The entry function: argument and output checks, open, extract, close. Returns the exit code.
// args are the arguments after the program's path, in UTF-8 (on Windows converted from the
// UTF-16 command line; the file is opened by the UTF-16 path again). When kept is given, the
// document is handed to the caller at the end instead of being closed.
int VellumineMain(const std::vector<std::string>& args, std::unique_ptr<CPDFDoc>* kept = nullptr);
// The same with the arguments of main: argv[1] to argv[argc - 1].
int VellumineMain(int argc, char** argv, std::unique_ptr<CPDFDoc>* kept = nullptr);

}  // namespace vellumine
