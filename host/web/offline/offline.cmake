# The page installed and played offline: icons cut from the kit's picture,
# and a service worker that keeps the page's files, named by their contents.
# kiticon runs on the build machine: a given one (KETOBA_KITICON), or one
# compiled here with the host's own compiler.
set(KETOBA_KITICON "" CACHE FILEPATH "a native kiticon to cut the page's icons with")
if(KETOBA_KITICON)
    set(kiticon ${KETOBA_KITICON})
else()
    # kiticon draws the set with kitgen's own drawing code to tell it from the stage.
    ketoba_sources(kiticon_sources ${CMAKE_SOURCE_DIR}/tools/kiticon/*.cpp)
    set(kit_drawing canvas.cpp font.cpp kit_drawing.cpp kit_parts.cpp)
    list(TRANSFORM kit_drawing PREPEND ${CMAKE_SOURCE_DIR}/tools/kitgen/)
    list(APPEND kiticon_sources ${kit_drawing})
    set(kiticon ${CMAKE_BINARY_DIR}/kiticon-native)
    add_custom_command(OUTPUT ${kiticon}
        COMMAND ${KETOBA_HOST_CXX} -std=c++20 -O2 -I${CMAKE_SOURCE_DIR} ${kiticon_sources} -o ${kiticon} -lpng
        DEPENDS ${kiticon_sources}
        COMMENT "Compiling kiticon for the build machine")
endif()
set(page_icons)
foreach(size 48 96 180 192 512)
    set(icon ${web_out}/icon-${size}.png)
    add_custom_command(OUTPUT ${icon}
        COMMAND ${kiticon} ${web_kit} ${size} ${icon}
        DEPENDS ${kiticon} ${web_kit}/data/ketoba.bmp)
    list(APPEND page_icons icon-${size}.png)
endforeach()

# What the page loads; each must be in the worker's cache for it to start
# with no server.
set(page_cached index.html ketoba_page.js ketoba_audio.js ketoba.js ketoba.wasm ketoba.data
    ${page_icons})
foreach(file ${page_files})
    get_filename_component(name ${file} NAME)
    if(NOT name MATCHES "\\.(html|js|css|webmanifest)$" OR name IN_LIST page_cached)
        continue()
    endif()
    list(APPEND page_cached ${name})
endforeach()
set(worker ${web_out}/service_worker.js)
set(worker_template ${CMAKE_CURRENT_LIST_DIR}/service_worker.js.in)
list(TRANSFORM page_icons PREPEND ${web_out}/ OUTPUT_VARIABLE icon_paths)
add_custom_command(OUTPUT ${worker}
    COMMAND ${CMAKE_COMMAND} -DDIR=${web_out} "-DFILES=${page_cached}" -DTEMPLATE=${worker_template} -DOUT=${worker}
        -P ${CMAKE_CURRENT_LIST_DIR}/stamp.cmake
    DEPENDS ketoba_web ${page_files} ${icon_paths} ${worker_template} ${CMAKE_CURRENT_LIST_DIR}/stamp.cmake
    COMMENT "Naming the page's version by its files"
    VERBATIM)
add_custom_target(page_offline ALL DEPENDS ${worker})
