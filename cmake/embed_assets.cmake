# Embeds the built page (web/dist) into the host: a host tool compresses every file with Brotli
# and generates the lookup table that src/platform/embedded_assets.cpp serves from.
# The build may be configured before the page is built (`make test` compiles the libraries that do
# not embed it meanwhile); the embedder refuses a folder without the built page.
set(OSTRABEL_WEB_DIST "${CMAKE_CURRENT_SOURCE_DIR}/web/dist")

add_executable(embed_assets tools/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLI PkgConfig::SODIUM Threads::Threads)

# Every file of the page; re-globbed at build time, so a new or removed file re-runs the embedder.
file(GLOB_RECURSE OSTRABEL_WEB_DIST_FILES CONFIGURE_DEPENDS "${OSTRABEL_WEB_DIST}/*")

set(OSTRABEL_ASSETS_OUT "${CMAKE_CURRENT_BINARY_DIR}/generated")
set(OSTRABEL_ASSETS_CPP "${OSTRABEL_ASSETS_OUT}/embedded_assets_data.cpp")
set(OSTRABEL_ASSETS_BIN "${OSTRABEL_ASSETS_OUT}/embedded_assets.bin")
add_custom_command(
  OUTPUT "${OSTRABEL_ASSETS_CPP}" "${OSTRABEL_ASSETS_BIN}"
  COMMAND embed_assets "${OSTRABEL_WEB_DIST}" "${OSTRABEL_ASSETS_OUT}"
  DEPENDS embed_assets ${OSTRABEL_WEB_DIST_FILES}
  COMMENT "Embedding the built page"
  VERBATIM)
# The blob is pulled in by the generated source with .incbin: rebuild it when the blob changes.
set_source_files_properties("${OSTRABEL_ASSETS_CPP}" PROPERTIES
  GENERATED TRUE OBJECT_DEPENDS "${OSTRABEL_ASSETS_BIN}")
target_sources(ostrabel_host PRIVATE "${OSTRABEL_ASSETS_CPP}")

# The host tests compare served bodies with the files of the page and share the embedder's hashing.
function(ostrabel_embed_assets_tests)
  if(TARGET host_tests)
    target_include_directories(host_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tools")
    target_compile_definitions(host_tests PRIVATE OSTRABEL_WEB_DIST_DIR="${OSTRABEL_WEB_DIST}")
  endif()
endfunction()
cmake_language(DEFER CALL ostrabel_embed_assets_tests)
