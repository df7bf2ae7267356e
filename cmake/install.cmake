# `cmake --install` as a Debian program lays itself out (any prefix), and the
# .deb that CPack makes of it (scripts/package.sh).
# Nothing to install where the programs cannot run on the build machine.
if(EMSCRIPTEN OR NOT TARGET kitgen)
    return()
endif()
include(GNUInstallDirs)

set(ketoba_share ${CMAKE_INSTALL_DATADIR}/ketoba)
set(ketoba_docs ${CMAKE_INSTALL_DATADIR}/doc/ketoba)
# The kit that is installed: made apart from build/kit, which the run
# command plays in and so may gather screenshots and files.
set(installed_kit ${CMAKE_BINARY_DIR}/installed-kit)
set(installed_files ${CMAKE_BINARY_DIR}/installed-files)

add_custom_command(OUTPUT ${installed_kit}/data/ketoba.bmp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${installed_kit}
    COMMAND kitgen ${installed_kit}
    DEPENDS kitgen
    COMMENT "Making the kit to install in ${installed_kit}")
add_custom_target(installed_kit DEPENDS ${installed_kit}/data/ketoba.bmp)

# The icons, cut from the kit's own picture by a tool of ours.
file(GLOB kiticon_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/kiticon/*.cpp)
add_executable(kiticon ${kiticon_sources})
target_link_libraries(kiticon PRIVATE PNG::PNG)
set(icon_files)
foreach(size 32 64 128 256)
    set(icon ${installed_files}/icons/${size}x${size}/apps/ketoba.png)
    add_custom_command(OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${installed_files}/icons/${size}x${size}/apps
        COMMAND kiticon ${installed_kit} ${size} ${icon}
        DEPENDS kiticon ${installed_kit}/data/ketoba.bmp)
    list(APPEND icon_files ${icon})
endforeach()

# Manual pages and the changelog, compressed as Debian keeps them.
set(compressed_docs)
foreach(doc docs/ketoba.6 docs/kitgen.1 docs/changelog)
    get_filename_component(name ${doc} NAME)
    set(out ${installed_files}/${name}.gz)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${installed_files}
        COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" gzip ${CMAKE_SOURCE_DIR}/${doc} ${out}
        DEPENDS ${CMAKE_SOURCE_DIR}/${doc} VERBATIM)
    list(APPEND compressed_docs ${out})
endforeach()

# Everything the install takes from the build.
add_custom_target(installed_files ALL DEPENDS ${icon_files} ${compressed_docs})
add_dependencies(installed_files ketoba kitgen installed_kit)

install(TARGETS ketoba kitgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${installed_kit}/ DESTINATION ${ketoba_share}/kit)
install(FILES ${installed_files}/ketoba.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${installed_files}/kitgen.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/ketoba.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${installed_files}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES README.md docs/copyright ${installed_files}/changelog.gz DESTINATION ${ketoba_docs})

# `cmake --install` and cpack take what is built; they do not build the
# whole tree (tests and benchmarks) first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ketoba)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "KETOBA maintainers <maintainers@users.noreply.c-seed-c1429942.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-driven drum machine from the DOS era")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "KETOBA is a small drum machine played from the keyboard: a drum kit on a\n"
    "320 x 200 VGA screen, a four-slot arrangement editor, a tempo, song files\n"
    "played in a loop, and three recorded variants of each of eight drums. It\n"
    "runs as it ran on its PC, on a virtual PC with a Sound Blaster, in a\n"
    "window or headless from a script. kitgen makes the kit it plays: the\n"
    "picture, sprites, palette, drum sounds and songs.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Run-time dependencies from the libraries the binaries link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
