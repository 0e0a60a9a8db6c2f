# The web page (build/web: index.html, vumintro.js, vumintro.wasm) and the
# intro studio (studio.html and its files), built by emscripten from the
# same sources as a project of its own in build/emscripten, as part of the
# normal build when emcc is installed; then vumintro-page puts the page's
# three files into one, build/web/vumintro.html, and the recorder draws
# the picture link previews show, preview.png. The studio carries the
# kit, and so the DOS build's program image and floppy boot code, which
# this build makes first.
option(VUMINTRO_WEB "Build the web page when emscripten is installed" ON)
find_program(VUMINTRO_EMCMAKE emcmake)
# Debian's emscripten finds its JavaScript parser only on this path.
set(VUMINTRO_NODE_PATH /usr/share/nodejs CACHE PATH "NODE_PATH for emscripten's tools")

if(VUMINTRO_WEB AND VUMINTRO_EMCMAKE)
  set(studio_image "")
  if(TARGET vumintro_com AND TARGET floppy_boot_code)
    set(studio_image -DVUMINTRO_KIT_IMAGE=${CMAKE_BINARY_DIR}/dos/VUMINTRO.IMG
                     -DVUMINTRO_KIT_BOOT_DIR=${CMAKE_BINARY_DIR}/dos/boot)
  endif()
  include(ExternalProject)
  ExternalProject_Add(web
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/emscripten
    CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${VUMINTRO_NODE_PATH}
                      ${VUMINTRO_EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR>
                      -DCMAKE_BUILD_TYPE=Release -DVUMINTRO_NODE_PATH=${VUMINTRO_NODE_PATH}
                      -DVUMINTRO_WEB_OUTPUT=${CMAKE_BINARY_DIR}/web ${studio_image}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  ExternalProject_Add_Step(web one_file
    COMMAND $<TARGET_FILE:vumintro-page> ${CMAKE_BINARY_DIR}/web
    DEPENDEES build
    ALWAYS ON)
  add_dependencies(web vumintro-page)
  if(TARGET vumintro_com AND TARGET floppy_boot_code)
    add_dependencies(web vumintro_com floppy_boot_code)
  endif()
  # The page's picture for link previews: a frame of the show with its
  # text in, as the recorder draws it.
  set(preview_dir ${CMAKE_BINARY_DIR}/web_preview)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/web/preview.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${preview_dir} ${CMAKE_BINARY_DIR}/web
    COMMAND $<TARGET_FILE:vumintro-record> --frames 1100 --every 1100 --png-dir ${preview_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${preview_dir}/frame-01100.png ${CMAKE_BINARY_DIR}/web/preview.png
    DEPENDS vumintro-record
    COMMENT "The web page's preview picture: frame 1100 of the show"
    VERBATIM)
  add_custom_target(web_preview DEPENDS ${CMAKE_BINARY_DIR}/web/preview.png)
  add_dependencies(web web_preview)
else()
  add_custom_target(web
    COMMAND ${CMAKE_COMMAND} -E echo "The web page needs emscripten (emcmake); tools/install-deps installs it."
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
