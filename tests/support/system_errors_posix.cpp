/*
 * Spells the texts out instead of calling strerror, so they match only where its messages are
 * English; a missing file and folder share ENOENT.
 */
#include "support/system_errors.h"

#include <cerrno>

namespace vellumine::test {

SystemError MissingFileError() {
    return {ENOENT, "No such file or directory"};
}

SystemError MissingFolderError() {
    return {ENOENT, "No such file or directory"};
}

SystemError DirectoryError() {
    return {EISDIR, "Is a directory"};
}

SystemError AccessDeniedError() {
    return {EACCES, "Permission denied"};
}

SystemError NotADirectoryError() {
    return {ENOTDIR, "Not a directory"};
}

}  // namespace vellumine::test
