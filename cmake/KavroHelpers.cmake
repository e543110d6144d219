# kavro_unit_test(NAME SOURCES... LIBS ...): a GoogleTest executable whose tests need no
# services (label "unit"; the sanitizer build runs these).
function(kavro_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "unit;${T_LABELS}"
    ENVIRONMENT "KAVRO_SOURCE_DIR=${PROJECT_SOURCE_DIR};KAVRO_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared")
endfunction()

# kavro_harness_test(NAME SOURCES... LIBS ...): a GoogleTest executable whose tests need the
# sandbox services (real HTTPS origin, Secret Service, display). Label "harness"; not
# built in the sanitizer build.
function(kavro_harness_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(KAVRO_SANITIZE)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "harness;${T_LABELS}" FIXTURES_REQUIRED harness_services
    ENVIRONMENT "KAVRO_SOURCE_DIR=${PROJECT_SOURCE_DIR};KAVRO_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared;KAVRO_BINARY_DIR=${PROJECT_BINARY_DIR}")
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
