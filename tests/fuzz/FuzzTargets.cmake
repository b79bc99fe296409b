# talmik7_fuzz_target(name SOURCES ... LIBS ... [INSTRUMENT targets...])
#
# Every fuzz target is built twice: as <name>_fuzz_replay, which feeds each
# file of tests/fuzz/<name>-corpus through the target once as the ctest test
# <name>_fuzz_corpus_replay, and, in the clang build of scripts/fuzz
# (TALMIK7_FUZZ=ON), as the libFuzzer program fuzz/<name>_fuzzer. The targets
# named by INSTRUMENT then carry the fuzzer's coverage instrumentation.
set(TALMIK7_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)
include_guard(GLOBAL)
option(TALMIK7_FUZZ "Build the libFuzzer targets (clang)" OFF)

function(talmik7_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;INSTRUMENT" ${ARGN})
  add_executable(${name}_fuzz_replay ${F_SOURCES} ${TALMIK7_FUZZ_DIR}/ReplayMain.cpp)
  set_target_properties(${name}_fuzz_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TALMIK7_TEST_DIR}
                        INSTALL_RPATH "$ORIGIN/../bin")
  target_include_directories(${name}_fuzz_replay PRIVATE ${TALMIK7_FUZZ_DIR} ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name}_fuzz_replay PRIVATE ${F_LIBS})
  talmik7_warnings(${name}_fuzz_replay)
  add_test(NAME ${name}_fuzz_corpus_replay COMMAND ${name}_fuzz_replay ${TALMIK7_FUZZ_DIR}/${name}-corpus)
  if(TALMIK7_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    foreach(t ${F_INSTRUMENT})
      target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link)
    endforeach()
    add_executable(${name}_fuzzer ${F_SOURCES})
    set_property(GLOBAL APPEND PROPERTY TALMIK7_FUZZERS ${name}_fuzzer)
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_include_directories(${name}_fuzzer PRIVATE ${TALMIK7_FUZZ_DIR} ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name}_fuzzer PRIVATE ${F_LIBS})
    set_target_properties(${name}_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
                          INSTALL_RPATH "$ORIGIN/../bin")
    talmik7_warnings(${name}_fuzzer)
  endif()
endfunction()
