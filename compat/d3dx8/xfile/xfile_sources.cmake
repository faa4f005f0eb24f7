# The .x reader's sources, listed once for its library and for the fuzz
# targets, which build it again with the fuzzer's coverage.
set(KORVANE_XFILE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/xfile_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_tokens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/binary_tokens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/material_pool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mesh_parts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mszip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vertex_format.cpp
)
