# Every dependency comes from a Debian package (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(Threads REQUIRED)
# The server compresses large answers; the till reads compressed ones.
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)

if(ORVANTA_BUILD_SERVER OR ORVANTA_BUILD_TESTS)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  # Debian builds cpp-httplib with OpenSSL: its header calls OpenSSL for HTTPS.
  pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
endif()

if(ORVANTA_BUILD_SERVER)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
  pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
  pkg_check_modules(GDKPIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
  find_package(ZXing REQUIRED)
  # SOCI 4.0 ships no CMake package in Debian.
  find_path(SOCI_INCLUDE_DIR soci/soci.h REQUIRED)
  find_library(SOCI_CORE_LIBRARY soci_core REQUIRED)
  find_library(SOCI_SQLITE3_LIBRARY soci_sqlite3 REQUIRED)
  find_library(SOCI_POSTGRESQL_LIBRARY soci_postgresql REQUIRED)
  pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
  add_library(soci INTERFACE)
  target_include_directories(soci SYSTEM INTERFACE ${SOCI_INCLUDE_DIR})
  target_link_libraries(soci INTERFACE ${SOCI_SQLITE3_LIBRARY} ${SOCI_POSTGRESQL_LIBRARY}
    ${SOCI_CORE_LIBRARY} PkgConfig::SQLITE3 PkgConfig::LIBPQ ${CMAKE_DL_LIBS})
endif()

if(ORVANTA_BUILD_TILL)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network PrintSupport Svg Test)
  find_package(QCoro6 REQUIRED COMPONENTS Core Network)
  qt_standard_project_setup()
  # Debian's libcups2-dev ships no pkg-config file.
  find_path(CUPS_INCLUDE_DIR cups/cups.h REQUIRED)
  find_library(CUPS_LIBRARY cups REQUIRED)
endif()

if(ORVANTA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ORVANTA_BUILD_BENCH)
  find_package(benchmark QUIET)
endif()
