#include "driver/driver.h"

int main(int argc, char** argv) {
    return vellumine::VellumineMain(argc, argv);
}
