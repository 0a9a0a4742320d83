# The local database's schema, as the page creates it (web/src/data/schema.sql), embedded as
# `kLocalSchemaSql` into the host (a restore onto a damaged database builds a new file with it),
# its tests and benchmarks. The file is read when CMake configures, and a change to it re-runs
# the configuration at the next build, so the host and its tests always build against the schema
# the page really creates.
set(OSTRABEL_SCHEMA_SQL "${CMAKE_CURRENT_SOURCE_DIR}/web/src/data/schema.sql")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${OSTRABEL_SCHEMA_SQL}")
file(READ "${OSTRABEL_SCHEMA_SQL}" OSTRABEL_SCHEMA_TEXT)
string(FIND "${OSTRABEL_SCHEMA_TEXT}" ")SQL\"" OSTRABEL_SCHEMA_DELIMITER)
if(NOT OSTRABEL_SCHEMA_DELIMITER EQUAL -1)
  message(FATAL_ERROR "${OSTRABEL_SCHEMA_SQL} holds the text )SQL\", which ends the embedded copy early.")
endif()

set(OSTRABEL_SCHEMA_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated-schema")
file(CONFIGURE OUTPUT "${OSTRABEL_SCHEMA_DIR}/local_schema.h" CONTENT
"#pragma once
// Generated from web/src/data/schema.sql by cmake/local_schema.cmake; do not edit.
namespace ostrabel {
inline constexpr const char* kLocalSchemaSql = R\"SQL(@OSTRABEL_SCHEMA_TEXT@)SQL\";
}  // namespace ostrabel
" @ONLY)

add_library(ostrabel_local_schema INTERFACE)
target_include_directories(ostrabel_local_schema INTERFACE "${OSTRABEL_SCHEMA_DIR}")
target_link_libraries(ostrabel_commands PUBLIC ostrabel_local_schema)
