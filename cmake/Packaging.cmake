# Debian packages, made by `cpack` in a build folder (scripts/package does it from a release build):
#
#   orvanta         the till in /usr/lib/orvanta, its own copy of the server in
#                   /usr/lib/orvanta/server (where the till looks for it, beside its real
#                   executable), /usr/bin/orvanta linking to the till, the desktop entry, icons
#                   and AppStream metadata.
#   orvanta-server  the cloud service: /usr/bin/orvanta-server and a systemd unit running it as
#                   the user orvanta with /etc/orvanta/cloud.env.
#
# The till carries its own server rather than depending on orvanta-server so that a till PC gets
# no service user or unit it never runs, and the cloud machine no desktop stack.

set(ORVANTA_APP_ID "com.orvanta.till" CACHE STRING "AppStream and desktop-entry id of the till")
set(ORVANTA_PACKAGE_MAINTAINER "The Orvanta developers <packages@orvanta.invalid>"
  CACHE STRING "Maintainer field of the Debian packages")

set(pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(pkg_out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pkg_out})
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The changelog's latest entry is the release: its version must be the project's.
file(STRINGS ${pkg_src}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^orvanta \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${changelog_head}\"; "
    "add an entry for ${PROJECT_VERSION} at its top")
endif()
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
file(STRINGS ${pkg_src}/changelog changelog_signoffs REGEX "^ -- ")
list(GET changelog_signoffs 0 changelog_signoff)
if(NOT changelog_signoff MATCHES ", ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: no date in \"${changelog_signoff}\"")
endif()
set(release_mday ${CMAKE_MATCH_1})
set(release_year ${CMAKE_MATCH_3})
list(FIND month_names ${CMAKE_MATCH_2} release_month)
math(EXPR release_month "${release_month} + 101")
string(SUBSTRING ${release_month} 1 2 release_month)
# The metainfo's release date, from the same entry.
set(ORVANTA_RELEASE_DATE "${release_year}-${release_month}-${release_mday}")

configure_file(${pkg_src}/orvanta.desktop.in ${pkg_out}/${ORVANTA_APP_ID}.desktop @ONLY)
configure_file(${pkg_src}/metainfo.xml.in ${pkg_out}/${ORVANTA_APP_ID}.metainfo.xml @ONLY)

# Debian wants the changelog and manual pages compressed with gzip -9n.
find_program(ORVANTA_GZIP gzip REQUIRED)
set(compressed_docs "")
foreach(doc changelog orvanta.1 orvanta-server.1)
  if(doc STREQUAL changelog)
    configure_file(${pkg_src}/${doc} ${pkg_out}/${doc} COPYONLY)
  else()
    configure_file(${pkg_src}/${doc} ${pkg_out}/${doc} @ONLY)
  endif()
  add_custom_command(OUTPUT ${pkg_out}/${doc}.gz
    COMMAND ${ORVANTA_GZIP} -9n -c ${pkg_out}/${doc} > ${pkg_out}/${doc}.gz
    DEPENDS ${pkg_out}/${doc} VERBATIM)
  list(APPEND compressed_docs ${pkg_out}/${doc}.gz)
endforeach()

# The copyright file names what is compiled into the programs: the till embeds the Inter and
# Material Icons fonts, both programs the header-only cpp-httplib and nlohmann/json.
function(orvanta_copyright_file out)
  configure_file(${pkg_src}/copyright.in ${out} @ONLY)
  foreach(debian_package ${ARGN})
    set(source /usr/share/doc/${debian_package}/copyright)
    if(EXISTS ${source})
      file(READ ${source} text)
    else()
      # Only the packages would lack it, so the build goes on.
      message(WARNING "${source} is missing: the packages' copyright files will lack it")
      set(text "(See the copyright file of the Debian package ${debian_package}.)\n")
    endif()
    file(APPEND ${out} "\n-------------------------------------------------------------------------------\n"
      "Built in from the Debian package ${debian_package}:\n\n${text}")
  endforeach()
endfunction()
orvanta_copyright_file(${pkg_out}/copyright.till
  fonts-inter fonts-material-design-icons-iconfont libcpp-httplib-dev nlohmann-json3-dev)
orvanta_copyright_file(${pkg_out}/copyright.server libcpp-httplib-dev nlohmann-json3-dev)

# The icon at the usual sizes, rendered from the SVG by librsvg's converter, or by Qt's SVG
# renderer at three sizes when that is not there.
set(icon_svg ${PROJECT_SOURCE_DIR}/till/resources/orvanta.svg)
set(icon_pngs "")
find_program(ORVANTA_RSVG_CONVERT rsvg-convert)
if(ORVANTA_RSVG_CONVERT)
  set(icon_sizes 16 22 24 32 48 64 128 256)
else()
  message(STATUS "rsvg-convert (librsvg2-bin) not found: the icon is rendered by Qt at 48, 128 "
    "and 256 pixels only")
  set(icon_sizes 48 128 256)
  add_executable(orvanta_render_icon ${pkg_src}/render_icon.cpp)
  target_link_libraries(orvanta_render_icon PRIVATE Qt6::Gui Qt6::Svg orvanta_settings)
endif()
foreach(size ${icon_sizes})
  set(png ${pkg_out}/icons/${size}x${size}/orvanta.png)
  if(ORVANTA_RSVG_CONVERT)
    set(render ${ORVANTA_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg})
  else()
    set(render orvanta_render_icon ${icon_svg} ${size} ${png})
  endif()
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg_out}/icons/${size}x${size}
    COMMAND ${render}
    DEPENDS ${icon_svg} VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT till)
endforeach()
add_custom_target(orvanta_package_files ALL DEPENDS ${compressed_docs} ${icon_pngs})

# --- orvanta: the till and its own server -------------------------------------------------------
install(TARGETS orvanta RUNTIME DESTINATION lib/orvanta COMPONENT till)
install(TARGETS orvanta-server RUNTIME DESTINATION lib/orvanta/server COMPONENT till)
# The till finds its server beside its own executable; Qt resolves this link to it.
file(CREATE_LINK ../lib/orvanta/orvanta ${pkg_out}/orvanta SYMBOLIC)
install(FILES ${pkg_out}/orvanta DESTINATION bin COMPONENT till)
install(FILES ${pkg_out}/${ORVANTA_APP_ID}.desktop DESTINATION share/applications COMPONENT till)
install(FILES ${pkg_out}/${ORVANTA_APP_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT till)
install(FILES ${icon_svg} DESTINATION share/icons/hicolor/scalable/apps COMPONENT till)
install(FILES ${pkg_out}/orvanta.1.gz DESTINATION share/man/man1 COMPONENT till)
install(FILES ${pkg_out}/changelog.gz DESTINATION share/doc/orvanta COMPONENT till)
install(FILES ${pkg_out}/copyright.till DESTINATION share/doc/orvanta RENAME copyright
  COMPONENT till)

# --- orvanta-server: the cloud service -----------------------------------------------------------
install(TARGETS orvanta-server RUNTIME DESTINATION bin COMPONENT server)
install(FILES ${pkg_src}/orvanta-server.service DESTINATION /lib/systemd/system COMPONENT server)
# Secrets go in here, so only root (which hands it to the service) reads it.
install(FILES ${pkg_src}/cloud.env DESTINATION /etc/orvanta PERMISSIONS OWNER_READ OWNER_WRITE
  COMPONENT server)
install(FILES ${pkg_src}/server/lintian-overrides DESTINATION share/lintian/overrides
  RENAME orvanta-server COMPONENT server)
install(FILES ${pkg_out}/orvanta-server.1.gz DESTINATION share/man/man1 COMPONENT server)
install(FILES ${pkg_out}/changelog.gz DESTINATION share/doc/orvanta-server COMPONENT server)
install(FILES ${pkg_out}/copyright.server DESTINATION share/doc/orvanta-server RENAME copyright
  COMPONENT server)

# --- CPack -------------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Orvanta developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_COMPONENTS_ALL till server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANTA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_DEBIAN_TILL_PACKAGE_NAME orvanta)
set(CPACK_DEBIAN_TILL_PACKAGE_SECTION misc)
# Beyond the linked libraries: Qt's SVG icon and WebP image plugins, the font the server's PDF
# pages name, and gdk-pixbuf's WebP loader for logos. The till's own fonts are compiled in.
set(CPACK_DEBIAN_TILL_PACKAGE_DEPENDS
  "libqt6svg6, qt6-image-formats-plugins, fonts-dejavu-core, webp-pixbuf-loader")
# Receipts go to the printers CUPS knows.
set(CPACK_DEBIAN_TILL_PACKAGE_RECOMMENDS "cups-daemon")
set(CPACK_COMPONENT_TILL_DESCRIPTION "point-of-sale till for small businesses
Orvanta is a till for shops, pharmacies, restaurants and hotel front desks:
sales, cash, card and split payments, receipts, returns, held sales, the
catalogue, staff, shifts and reports.
.
The till keeps its data on this computer through its own background server,
which it starts itself.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME orvanta-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, fonts-dejavu-core, webp-pixbuf-loader")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${pkg_src}/server/postinst ${pkg_src}/server/prerm ${pkg_src}/server/postrm
  ${pkg_src}/server/conffiles)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "cloud service for Orvanta tills
The business's cloud service, to which each shop's Orvanta server sends its
changes, and where the owner reads every shop's figures. It runs as the
systemd service orvanta-server with the settings in /etc/orvanta/cloud.env,
on PostgreSQL or SQLite.")

include(CPack)
