# The packages, made from the install rules. Linux: `cpack -G DEB` in a build directory makes
# the Debian package vellumine_<version>_<arch>.deb (the program, its manual page, the README
# and the licence), installed under /usr. Windows: `cpack -G ZIP` in build/windows makes
# vellumine-<version>-win64.zip, whose folder of the same name holds vellumine.exe, README.md
# and LICENSE.

set(CPACK_PACKAGE_NAME vellumine)
set(CPACK_PACKAGE_VENDOR "The Vellumine developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  include(CPack)
  return()
endif()
set(CPACK_GENERATOR DEB)

set(VELLUMINE_PACKAGE_MAINTAINER "The Vellumine developers <vellumine@invalid>"
    CACHE STRING "Maintainer field of the Debian package: a name and <an e-mail address>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELLUMINE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The first line is the package's synopsis, the others its long description (CPack indents
# them by one space, as the control file wants).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "extract the text of a PDF file, one line per text object
Vellumine reads the PDF syntax itself, walks the pages in order and writes
the text of every text object to standard output, one line per text object,
one byte per UTF-16 code unit, lines ending in CR LF. It was made for small,
machine-made documents such as bridge convention cards; it is not a general
PDF reader.")

# Dependencies. dpkg-shlibdeps (package dpkg-dev) reads the shared libraries the program
# links against and names their packages with the versions the program needs, from the
# symbols it uses: libc6, and libgcc-s1 and libstdc++6 when the C++ runtime is linked as shared
# libraries (VELLUMINE_STATIC_CXX_RUNTIME), libdeflate0 when libdeflate is
# (VELLUMINE_STATIC_LIBDEFLATE). It comes with build-essential but not with cmake and g++
# alone, so a fresh machine may lack it (scripts/test.sh installs it). Without it the list is
# written out here: libc6 at the version of the C library the program was built against, which
# the symbols its compiler and runtime pick may need, the C++ runtime at the version of the
# compiler that built it, and libdeflate0 at the version that brought the calls it makes
# (zlib1g, at the version its own package names, for a build that inflates with zlib).
find_program(VELLUMINE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VELLUMINE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  execute_process(COMMAND getconf GNU_LIBC_VERSION OUTPUT_VARIABLE VELLUMINE_LIBC
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REGEX MATCH "[0-9]+\\.[0-9]+" VELLUMINE_LIBC_VERSION "${VELLUMINE_LIBC}")
  set(VELLUMINE_DEPENDS libc6)
  if(VELLUMINE_LIBC_VERSION)
    set(VELLUMINE_DEPENDS "libc6 (>= ${VELLUMINE_LIBC_VERSION})")
  endif()
  if(NOT VELLUMINE_CXX_RUNTIME_LINKED_IN)
    string(REGEX MATCH "^[0-9]+" VELLUMINE_GCC_MAJOR "${CMAKE_CXX_COMPILER_VERSION}")
    string(APPEND VELLUMINE_DEPENDS
           ", libgcc-s1 (>= ${VELLUMINE_GCC_MAJOR}), libstdc++6 (>= ${VELLUMINE_GCC_MAJOR})")
  endif()
  if(VELLUMINE_INFLATER STREQUAL "zlib")
    string(APPEND VELLUMINE_DEPENDS ", zlib1g (>= 1:1.1.4)")
  elseif(NOT VELLUMINE_LIBDEFLATE_LINKED_IN)
    string(APPEND VELLUMINE_DEPENDS ", libdeflate0 (>= 1.6)")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VELLUMINE_DEPENDS}")
  message(STATUS "dpkg-shlibdeps not found (package dpkg-dev): the Debian package depends on "
                 "${VELLUMINE_DEPENDS}")
endif()

include(CPack)
