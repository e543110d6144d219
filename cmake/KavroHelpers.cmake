# The folder holding the shared test data (testdata/). A checkout elsewhere than beside it,
# such as a git worktree, gives it with -DKAVRO_SHARED_DIR=...
set(KAVRO_SHARED_DIR "${PROJECT_SOURCE_DIR}/../shared" CACHE PATH "folder with the shared testdata/")

# Sets the labels and environment of the tests CTest discovers in `target`, plus `extra`
# single-valued properties. gtest_discover_tests flattens list-valued PROPERTIES, so these go
# in an include file of their own that CTest reads after the discovered test list.
function(_kavro_test_properties target labels extra)
  set(env "KAVRO_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "KAVRO_SHARED_DIR=${KAVRO_SHARED_DIR}"
          "KAVRO_BINARY_DIR=${PROJECT_BINARY_DIR}")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  file(GENERATE OUTPUT ${file} CONTENT
"if(DEFINED ${target}_TESTS)
  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS [==[${labels}]==]
    ENVIRONMENT [==[${env}]==] ${extra})
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# kavro_unit_test(NAME SOURCES... LIBS ...): a GoogleTest executable whose tests need no
# services (label "unit"; the sanitizer build runs these).
function(kavro_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(KAVRO_FUZZ)
    return()  # the fuzz build has fuzz targets only
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  _kavro_test_properties(${name} "unit;${T_LABELS}" "TIMEOUT 300")
endfunction()

# kavro_harness_test(NAME SOURCES... LIBS ...): a GoogleTest executable whose tests need the
# sandbox services (real HTTPS origin, Secret Service, display). Label "harness"; the
# sanitizer build has them too, to run the programs under test instrumented. They share the
# sandbox's one origin, so they run one at a time even under `ctest -j` (unit tests run
# beside them).
function(kavro_harness_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(KAVRO_FUZZ)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  # The guard keeps the tests from running outside the sandbox (tests/harness).
  target_link_libraries(${name} PRIVATE ${T_LIBS} kavro_harness_guard GTest::gtest GTest::gmock
                        GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  _kavro_test_properties(${name} "harness;${T_LABELS}"
    "FIXTURES_REQUIRED harness_services RESOURCE_LOCK harness_origin TIMEOUT 180")
endfunction()

# kavro_embed_text(OUT_CPP NAMESPACE SYMBOL INPUT [REPLACE_FROM x REPLACE_TO y]): writes a
# translation unit defining `extern const std::string_view NAMESPACE::SYMBOL` with the bytes
# of INPUT, optionally with one text substitution made at build time.
function(kavro_embed_text out_cpp namespace symbol input)
  cmake_parse_arguments(E "" "REPLACE_FROM;REPLACE_TO" "" ${ARGN})
  add_custom_command(OUTPUT ${out_cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${out_cpp} -DNAMESPACE=${namespace}
            -DSYMBOL=${symbol} "-DREPLACE_FROM=${E_REPLACE_FROM}" "-DREPLACE_TO=${E_REPLACE_TO}"
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake
    VERBATIM)
endfunction()
