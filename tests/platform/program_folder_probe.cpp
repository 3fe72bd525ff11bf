// Prints whether the library "lib" is found beside this program, the way the start-up looks
// for it; the test copies this program into folders with awkward names.
#include <QCoreApplication>
#include <cstdio>

#include "library/library_path.h"
#include "platform/qt_system.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::QtSystem system;
    const bool found = quarnel::libraryFileExists(system.programFolder(), u"lib");
    std::puts(found ? "found" : "missing");
    return 0;
}
