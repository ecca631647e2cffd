# kv_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable, registered with CTest. Tests run with their own
# source folder as the working directory so that testdata/ is found there.
function(kv_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    ENVIRONMENT "KV_TESTDATA=${CMAKE_CURRENT_SOURCE_DIR}/testdata"
    TIMEOUT 600)
endfunction()

# kv_add_fuzzer(<name> SOURCES <files...> LIBS <targets...> CORPUS <dir>)
# With clang the target is a libFuzzer binary. With any compiler a replay
# executable runs the target over its checked-in corpus as an ordinary test,
# so every build exercises the parser on hostile inputs.
function(kv_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${F_CORPUS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
  endif()
endfunction()

# kv_add_library(<name> SOURCES <files...> LIBS <targets...>)
# A static library of the framework or of the stand-in layer; every library
# is recorded so that the benchmark executable can link them all.
function(kv_add_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_link_libraries(${name} PUBLIC ${L_LIBS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY KV_LIBRARIES ${name})
endfunction()

# kv_add_folder(<library> LIBS <targets...> [TEST_LIBS <targets...>])
# The usual shape of a folder: every .cpp but the *_test.cpp files makes the
# static library; the *_test.cpp files make one test executable <library>_test.
function(kv_add_folder name)
  cmake_parse_arguments(D "" "" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(NOT sources)
    return()  # a folder that has no code yet
  endif()
  kv_add_library(${name} SOURCES ${sources} LIBS ${D_LIBS})
  if(tests)
    kv_add_test(${name}_test SOURCES ${tests} LIBS ${name} ${D_TEST_LIBS})
  endif()
endfunction()
