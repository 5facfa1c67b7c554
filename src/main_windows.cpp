// The Windows program: a GUI-subsystem program (linked -mwindows -municode) that shows every
// message in a message box. <windows.h> is not included here: its macros collide with names of
// the drawing surface and the fonts (LOGFONT, TRANSPARENT), which the driver's header brings.
#include <memory>

#include "driver/driver.h"
#include "platform/startup_windows.h"

namespace {

// The document, left to the process's end.
vellumine::CPDFDoc* g_pDocument = nullptr;

}  // namespace

// The entry point the C runtime of a Unicode GUI program calls. Its parameters are the module,
// an unused one, the command line after the program's name, and how to show a window; the
// program asks the system for the module and the whole command line itself, so they are left
// unnamed, with the pointer types they have in <windows.h>.
extern "C" int __stdcall wWinMain(void*, void*, wchar_t*, int) {
    if (!vellumine::ModuleHandleAvailable()) {
        vellumine::ErrorBox(u"Fatal Error: GetModuleHandle failed\n");
        return 1;
    }
    vellumine::SetStdoutBinary();
    std::unique_ptr<vellumine::CPDFDoc> doc;
    const int code = vellumine::VellumineMain(vellumine::CommandLineArguments(), &doc);
    g_pDocument = doc.release();
    return code;
}
