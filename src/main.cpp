#include <memory>

#include "driver/driver.h"

namespace {

// The document, left to the process's end.
vellumine::CPDFDoc* g_pDocument = nullptr;

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<vellumine::CPDFDoc> doc;
    const int code = vellumine::VellumineMain(argc, argv, &doc);
    g_pDocument = doc.release();
    return code;
}
