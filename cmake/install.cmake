# `cmake --install` as a Debian program lays itself out (any prefix), and the
# .deb that CPack makes of it (scripts/package.sh).
# Nothing to install where the programs cannot run on the build machine.
if(EMSCRIPTEN OR NOT TARGET kitgen)
    return()
endif()
include(GNUInstallDirs)

set(ketoba_share ${CMAKE_INSTALL_DATADIR}/ketoba)
set(ketoba_docs ${CMAKE_INSTALL_DATADIR}/doc/ketoba)
set(installed_files ${CMAKE_BINARY_DIR}/installed-files)
# The AppStream id: reverse DNS of the maintainers' domain.
set(ketoba_appstream_id example.c_seed_c1429942.ketoba)

# The one version is project()'s. The changelog and the metainfo's releases
# are history, so they are not written over: their newest entry must be it.
function(ketoba_newest_version_is file pattern)
    file(READ ${CMAKE_SOURCE_DIR}/${file} text)
    string(REGEX MATCH "${pattern}" found "${text}")
    if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "${file}: its newest entry is for \"${CMAKE_MATCH_1}\", but the version is "
                            "${PROJECT_VERSION}; add an entry for ${PROJECT_VERSION} at its top")
    endif()
endfunction()
ketoba_newest_version_is(docs/changelog "^ketoba \\(([^)]*)\\)")
ketoba_newest_version_is(docs/ketoba.metainfo.xml "<release version=\"([^\"]*)\"")

# The kits that are installed: made apart from build/kit, which the run
# command plays in and so may gather screenshots and files.
set(installed_kits ${CMAKE_BINARY_DIR}/installed-kits)
set(installed_kit ${installed_kits}/ketoba)
add_custom_command(OUTPUT ${installed_kit}/data/ketoba.bmp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${installed_kit}
    COMMAND kitgen ${installed_kit}
    DEPENDS kitgen
    COMMENT "Making the kit to install in ${installed_kit}")
add_custom_target(installed_kit DEPENDS ${installed_kit}/data/ketoba.bmp)
# The gm kit, from Debian's General MIDI SoundFont when the build found it;
# a target of its own, so that the window's icon does not wait for it.
if(KETOBA_GM_SOUNDFONT)
    add_custom_command(OUTPUT ${installed_kits}/gm/data/kick01.wav
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${installed_kits}/gm
        COMMAND ${CMAKE_COMMAND} -E make_directory ${installed_kits}
        COMMAND kitgen --soundfont ${KETOBA_GM_SOUNDFONT} ${installed_kits}/gm > ${installed_kits}/gm.txt
        DEPENDS kitgen ${KETOBA_GM_SOUNDFONT}
        COMMENT "Making the gm kit to install in ${installed_kits}/gm")
    add_custom_target(installed_kit_gm DEPENDS ${installed_kits}/gm/data/kick01.wav)
endif()

# The icons, cut from the kit's own picture by a tool of ours: PNGs at the
# sizes menus ask for and an SVG of the same pixels; the window's own is
# built into the window host.
file(GLOB kiticon_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/kiticon/*.cpp)
# kitgen's drawing of the drum set tells which pixels of its picture are the set.
set(kit_drawing_sources canvas.cpp font.cpp kit_drawing.cpp kit_parts.cpp)
list(TRANSFORM kit_drawing_sources PREPEND ${CMAKE_SOURCE_DIR}/tools/kitgen/)
add_executable(kiticon ${kiticon_sources} ${kit_drawing_sources})
target_link_libraries(kiticon PRIVATE PNG::PNG)
if(TARGET ketoba_sdl)
    set(window_icon ${CMAKE_BINARY_DIR}/generated/window_icon.inc)
    add_custom_command(OUTPUT ${window_icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
        COMMAND kiticon ${installed_kit} 64 ${window_icon}
        DEPENDS kiticon ${installed_kit}/data/ketoba.bmp)
    add_custom_target(window_icon DEPENDS ${window_icon})
    add_dependencies(window_icon installed_kit)
    add_dependencies(ketoba_sdl window_icon)
    target_include_directories(ketoba_sdl PRIVATE ${CMAKE_BINARY_DIR}/generated)
    target_compile_definitions(ketoba_sdl PRIVATE KETOBA_WINDOW_ICON=1)
endif()
set(icon_files)
foreach(size 16 32 48 64 128 256)
    set(icon ${installed_files}/icons/${size}x${size}/apps/ketoba.png)
    add_custom_command(OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${installed_files}/icons/${size}x${size}/apps
        COMMAND kiticon ${installed_kit} ${size} ${icon}
        DEPENDS kiticon ${installed_kit}/data/ketoba.bmp)
    list(APPEND icon_files ${icon})
endforeach()
set(icon ${installed_files}/icons/scalable/apps/ketoba.svg)
add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${installed_files}/icons/scalable/apps
    COMMAND kiticon ${installed_kit} svg ${icon}
    DEPENDS kiticon ${installed_kit}/data/ketoba.bmp)
list(APPEND icon_files ${icon})

# Manual pages with the version filled in; they, the changelog and the
# user's README compressed as Debian keeps them.
configure_file(docs/ketoba.1 ${installed_files}/ketoba.1 @ONLY)
configure_file(docs/kitgen.1 ${installed_files}/kitgen.1 @ONLY)
set(compressed_docs)
foreach(doc ${installed_files}/ketoba.1 ${installed_files}/kitgen.1 ${CMAKE_SOURCE_DIR}/docs/changelog
            ${CMAKE_SOURCE_DIR}/docs/README)
    get_filename_component(name ${doc} NAME)
    set(out ${installed_files}/${name}.gz)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${installed_files}
        COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" gzip ${doc} ${out}
        DEPENDS ${doc} VERBATIM)
    list(APPEND compressed_docs ${out})
endforeach()

# Everything the install takes from the build.
add_custom_target(installed_files ALL DEPENDS ${icon_files} ${compressed_docs})
add_dependencies(installed_files ketoba kitgen installed_kit)
if(TARGET installed_kit_gm)
    add_dependencies(installed_files installed_kit_gm)
endif()

install(TARGETS ketoba kitgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${installed_kit}/ DESTINATION ${ketoba_share}/kits/ketoba)
if(KETOBA_GM_SOUNDFONT)
    install(DIRECTORY ${installed_kits}/gm/ DESTINATION ${ketoba_share}/kits/gm)
endif()
install(FILES ${installed_files}/ketoba.1.gz ${installed_files}/kitgen.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${installed_files}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES docs/ketoba.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME ${ketoba_appstream_id}.metainfo.xml)
install(FILES docs/copyright ${installed_files}/changelog.gz ${installed_files}/README.gz DESTINATION ${ketoba_docs})
# The menu entry names the program by its installed path, which only the
# install knows (`--prefix`, or /usr in the package), so that it starts
# whatever PATH holds.
install(CODE "
    set(KETOBA_DESKTOP_IN \"${CMAKE_SOURCE_DIR}/docs/ketoba.desktop\")
    set(KETOBA_DESKTOP_FILLED \"${installed_files}/desktop\")
    set(KETOBA_BINDIR_NAME \"${CMAKE_INSTALL_BINDIR}\")
    set(KETOBA_APPLICATIONS_NAME \"${CMAKE_INSTALL_DATADIR}/applications\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/desktop_entry.cmake\")")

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
# Debian's own files, in the package only: lintian's overrides, with the
# modes Debian wants whatever the checkout's umask gave them.
file(COPY docs/lintian/ DESTINATION ${installed_files}/lintian
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(CPACK_INSTALLED_DIRECTORIES "${installed_files}/lintian;usr/share/lintian/overrides")
set(CPACK_STRIP_FILES ON)
# Every date in the package is SOURCE_DATE_EPOCH's; package.sh sets it to
# the last commit's time, and a bare cpack takes the one at configure time.
execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE ketoba_source_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT ketoba_source_date MATCHES "^[0-9]+$")
    file(TIMESTAMP ${CMAKE_SOURCE_DIR}/docs/changelog ketoba_source_date "%s" UTC)
endif()
file(WRITE ${CMAKE_BINARY_DIR}/cpack_source_date.cmake
    "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n    set(ENV{SOURCE_DATE_EPOCH} ${ketoba_source_date})\nendif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_source_date.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
