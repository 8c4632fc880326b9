# The page: esbuild builds web/ into dist/ (index.html, style.css, app.js); the files are then
# Brotli-compressed into a generated C++ source that the library compiles in. One
# `cmake --build` runs both steps whenever a page source changes.
#
# A second build of the same sources (the sanitizer build) names the first one's folder in
# SORUMIKA_PAGE_FROM and compiles its generated sources instead of building the page again.
set(SORUMIKA_PAGE_FROM "" CACHE PATH "Build folder whose embedded page and icon are reused")
if(SORUMIKA_PAGE_FROM)
  set(PAGE_ASSET_SOURCES ${SORUMIKA_PAGE_FROM}/generated/page_assets.cpp
                         ${SORUMIKA_PAGE_FROM}/generated/window_icon.cpp)
  foreach(generated ${PAGE_ASSET_SOURCES})
    if(NOT EXISTS ${generated})
      message(FATAL_ERROR "${generated} is missing: build ${SORUMIKA_PAGE_FROM} first")
    endif()
  endforeach()
  return()
endif()

find_program(NODE_EXECUTABLE node REQUIRED)

file(GLOB_RECURSE PAGE_INPUTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
list(FILTER PAGE_INPUTS EXCLUDE REGEX "\\.test\\.ts$")

set(PAGE_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(PAGE_ASSET_CPP ${CMAKE_BINARY_DIR}/generated/page_assets.cpp)

add_custom_command(
  OUTPUT ${PAGE_ASSET_CPP}
  COMMAND ${NODE_EXECUTABLE} web/build.mjs ${PAGE_DIST_DIR}
  COMMAND ${NODE_EXECUTABLE} cmake/embed_assets.mjs ${PAGE_DIST_DIR} ${PAGE_ASSET_CPP}
  DEPENDS ${PAGE_INPUTS} ${CMAKE_SOURCE_DIR}/cmake/embed_assets.mjs ${CMAKE_SOURCE_DIR}/package-lock.json
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Building the page and embedding it"
  VERBATIM)
add_custom_target(page_assets DEPENDS ${PAGE_ASSET_CPP})

# The window icon: its pixels are decoded here, not at start.
set(WINDOW_ICON_CPP ${CMAKE_BINARY_DIR}/generated/window_icon.cpp)
add_custom_command(
  OUTPUT ${WINDOW_ICON_CPP}
  COMMAND ${NODE_EXECUTABLE} cmake/embed_icon.mjs icons/32x32.png ${WINDOW_ICON_CPP}
  DEPENDS ${CMAKE_SOURCE_DIR}/icons/32x32.png ${CMAKE_SOURCE_DIR}/cmake/embed_icon.mjs
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Embedding the window icon"
  VERBATIM)

set(PAGE_ASSET_SOURCES ${PAGE_ASSET_CPP} ${WINDOW_ICON_CPP})
set(PAGE_ASSET_TARGET page_assets)
