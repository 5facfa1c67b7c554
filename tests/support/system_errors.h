// The failures to open a file that the tests provoke, as codes of the system and the texts the
// program shows for them after "PATH: ". Here the platforms differ: on Linux the codes are errno
// values and the texts strerror's ("No such file or directory", "Is a directory"); on Windows
// they are Win32 error codes and the texts FormatMessage's, in the system's own words (Wine's
// differ from Windows': "File not found." against "The system cannot find the file
// specified."), and a directory cannot be opened as a file at all: access is denied.
// system_errors_posix.cpp and system_errors_windows.cpp.
#pragma once

#include <string>

namespace vellumine::test {

struct SystemError {
    int code;
    std::string text;  // UTF-8, without a line break
};

// The path names nothing: ENOENT; ERROR_FILE_NOT_FOUND.
SystemError MissingFileError();
// A folder on the path is missing: ENOENT; ERROR_PATH_NOT_FOUND.
SystemError MissingFolderError();
// The path names a directory: EISDIR; ERROR_ACCESS_DENIED.
SystemError DirectoryError();
// The file may not be read: EACCES; ERROR_ACCESS_DENIED.
SystemError AccessDeniedError();
// A file on the path is taken as a folder: ENOTDIR; ERROR_PATH_NOT_FOUND.
SystemError NotADirectoryError();

}  // namespace vellumine::test
