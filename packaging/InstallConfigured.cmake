# Run by `cmake --install` and CPack: installs the files that name the install prefix, which is known only at
# install time (a package's prefix, or --prefix, differs from the one the build was configured with).
# Expects LJ_PACKAGING_SOURCE, LJ_PACKAGING_BINARY and LJ_BINDIR (relative to the prefix, or absolute).

if(IS_ABSOLUTE "${LJ_BINDIR}")
  set(LJ_UNIT_BINDIR "${LJ_BINDIR}")
else()
  set(LJ_UNIT_BINDIR "${CMAKE_INSTALL_PREFIX}/${LJ_BINDIR}")
endif()

# One configured copy for each destination, so that two installs at once do not share it.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(configured "${LJ_PACKAGING_BINARY}/configured-${destination}")
configure_file("${LJ_PACKAGING_SOURCE}/letterjump.service.in" "${configured}/letterjump.service" @ONLY)
file(INSTALL "${configured}/letterjump.service" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/user"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The system's own prefix keeps its configuration in /etc, as GNUInstallDirs has it; any other prefix in
# PREFIX/etc.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(autostart "/etc/xdg/autostart")
else()
  set(autostart "${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart")
endif()
file(INSTALL "${LJ_PACKAGING_SOURCE}/letterjump-autostart.desktop" DESTINATION "${autostart}"
  RENAME letterjump.desktop PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
