# The Debian package: `cmake --build build --target package` writes
# vinora_<version>_<arch>.deb with what `cmake --install` installs under /usr. Its Depends are
# what dpkg-shlibdeps finds for the program's linked libraries, plus the run-time packages it
# loads by name (plugins, font), taken from dev.sh's runtime_deps so that the list is kept once.

file(READ ${PROJECT_SOURCE_DIR}/dev.sh vinora_dev_sh)
# A change of the list configures again, so that the package never carries an old one.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/dev.sh)
if(NOT vinora_dev_sh MATCHES "\nruntime_deps=\\(([^)]*)\\)")
    message(FATAL_ERROR "dev.sh has no runtime_deps=(...) list")
endif()
string(STRIP "${CMAKE_MATCH_1}" vinora_runtime_packages)
string(REGEX REPLACE "[ \t\r\n]+" ", " vinora_runtime_packages "${vinora_runtime_packages}")

set(VINORA_MAINTAINER "Vinora developers <vinora@users.noreply.github.com>")
set(VINORA_RELEASE_DATE "Sun, 20 Dec 2026 12:00:00 +0000")

# Debian wants a changelog and a copyright file in the package's documentation folder.
set(vinora_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/vinora)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog
               @ONLY)
execute_process(COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/packaging/changelog
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/packaging/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${vinora_doc_dir})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${vinora_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vinora)
set(CPACK_PACKAGE_VENDOR "Vinora developers")
set(CPACK_PACKAGE_CONTACT "${VINORA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tiny audio CD player")
set(CPACK_PACKAGE_DESCRIPTION "Vinora plays the audio CD in the drive from one small window: \
the transport\nbuttons, the current track and its status, the track length and time played,\n\
a position slider and a numbered button for each track. It reads the disc\n\
digitally and plays it through the desktop's sound server.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${vinora_runtime_packages}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
