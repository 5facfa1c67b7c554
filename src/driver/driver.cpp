#include "driver/driver.h"

#include <unistd.h>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/surface.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vellumine {

namespace {

constexpr char16_t kUsage[] = u"Usage: Vellumine.exe pathname.pdf >out.txt\n";

// Reports the exception being handled. Errors that are not the program's own exceptions
// end the run the same way: memory exhaustion and sizes beyond what a container can hold
// as the memory exception, anything else with its own description.
void ReportCurrentException() {
    try {
        throw;
    } catch (const CException& e) {
        ReportException(e);
    } catch (const std::bad_alloc&) {
        ReportException(CMemoryException());
    } catch (const std::length_error&) {
        ReportException(CMemoryException());
    } catch (const std::exception& e) {
        ErrorBox(Utf8ToUtf16(e.what()) + u"\n");
    } catch (...) {
        ErrorBox(u"Exception thrown\n");
    }
}

// Clears the output stream of the document's content interpreter when extraction ends.
class COutputAttachment {
  public:
    COutputAttachment(CPDFDoc& doc, COutputStream& output) : m_content(doc.m_content) {
        m_content.SetOutput(&output);
    }
    ~COutputAttachment() { m_content.SetOutput(nullptr); }
    COutputAttachment(const COutputAttachment&) = delete;
    COutputAttachment& operator=(const COutputAttachment&) = delete;

  private:
    CPDFContent& m_content;
};

}  // namespace

void ErrorBox(const std::u16string& text) {
    AfxMessageBox(text);
}

void ReportException(const CException& e) {
    ErrorBox(ReportText(e));
}

bool OpenDocument(CPDFDoc& doc, const std::string& path) {
    doc.Close();
    try {
        return doc.Open(path);
    } catch (const CException& e) {
        ReportException(e);
        doc.Close();
        return false;
    }
}

bool ExtractText(CPDFDoc& doc, COutputStream& output) {
    COutputAttachment attachment(doc, output);
    CMemoryDC dc;
    try {
        for (doc.m_nCurPage = 0; doc.m_nCurPage < doc.m_nPages; ++doc.m_nCurPage)
            doc.DrawPage(dc);
    } catch (...) {
        // The text of the pages before the failure stays in the output.
        output.Close();
        throw;
    }
    int err = output.Close();
    if (err != 0) {
        ErrorBox(u"Extract text: " + Utf8ToUtf16(std::strerror(err)));
        return false;
    }
    return true;
}

int VellumineMain(int argc, char** argv, std::unique_ptr<CPDFDoc>* kept) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return VellumineMain(args, kept);
}

int VellumineMain(const std::vector<std::string>& args, std::unique_ptr<CPDFDoc>* kept) {
    if (args.size() != 1 || StdoutNotRedirected()) {
        ErrorBox(kUsage);
        return 1;
    }
    const std::string& path = args[0];

    int exitCode = 1;
    std::unique_ptr<CPDFDoc> doc;
    try {
        doc = std::make_unique<CPDFDoc>();
        const std::u16string failedToOpen = u"Failed to open file " + Utf8ToUtf16(path) + u"\n";
        bool opened = false;
        try {
            opened = OpenDocument(*doc, path);
        } catch (...) {
            // Not one of the program's exceptions (those OpenDocument reports itself).
            ReportCurrentException();
            doc->Close();
        }
        if (!opened) {
            ErrorBox(failedToOpen);
        } else {
            CFileOutput output(STDOUT_FILENO);
            exitCode = ExtractText(*doc, output) ? 0 : 1;
        }
    } catch (...) {
        ReportCurrentException();
        exitCode = 1;
    }
    if (doc && kept) {
        *kept = std::move(doc);
    } else if (doc) {
        try {
            doc->Close();
        } catch (...) {
            ReportCurrentException();
            exitCode = 1;
        }
    }
    return exitCode;
}

}  // namespace vellumine
