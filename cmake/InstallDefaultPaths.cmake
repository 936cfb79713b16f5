# Run by `cmake --install`: writes the default-paths file in the folder above the
# installed programs' own, which names the data folder installed below the same prefix
# ("PdDir", whose "System" folder holds Dravik's cutter pictures and wizard texts), so
# that the programs find it whatever the prefix and whatever $XDG_DATA_HOME says.
set(default_paths "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/DefaultPaths.ini")
message(STATUS "Installing: ${default_paths}")
file(WRITE "${default_paths}" "[Common]\r\nPdDir=${CMAKE_INSTALL_PREFIX}/${LABELCUT_INSTALLED_DATA_DIR}\r\n")
