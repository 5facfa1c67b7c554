#include "driver/driver.h"
#include "platform/sanitizers.h"

int main(int argc, char** argv) {
    // Under AddressSanitizer the document is freed, so that its leak check sees the whole run.
    constexpr auto end = vellumine::kAddressSanitizer ? vellumine::CRunEnd::kCloseDocument
                                                      : vellumine::CRunEnd::kLeaveToExit;
    return vellumine::VellumineMain(argc, argv, end);
}
