include(GoogleTest)

# kv_add_test(<name> SOURCES <files...> LIBS <targets...> [REGISTER <function>])
# One GoogleTest executable; each of its test cases is its own CTest test.
# REGISTER names the Register...Classes() function the tests call at start
# (the one of the highest library they test). Tests run with their own
# source folder as the working directory so that testdata/ is found there.
function(kv_add_test name)
  cmake_parse_arguments(T "" "REGISTER" "SOURCES;LIBS" ${ARGN})
  if(T_REGISTER)
    set(KV_REGISTER ${T_REGISTER})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/testmain.cpp.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${name}_main.cpp @ONLY)
    set(main ${CMAKE_CURRENT_BINARY_DIR}/${name}_main.cpp)
    set(gtest_main "")
  else()
    set(main "")
    set(gtest_main GTest::gtest_main)
  endif()
  add_executable(${name} ${T_SOURCES} ${main})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock ${gtest_main} GTest::gtest Threads::Threads)
  target_precompile_headers(${name} REUSE_FROM kv_pch)
  target_compile_options(${name} PRIVATE ${KV_TEST_COMPILE_OPTIONS})
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "KV_TESTDATA=${CMAKE_CURRENT_SOURCE_DIR}/testdata" TIMEOUT 600
    DISCOVERY_TIMEOUT 120)
endfunction()

# kv_add_fuzzer(<name> SOURCES <files...> LIBS <targets...> CORPUS <dir>)
# With KV_FUZZ (a clang build) the target is also a libFuzzer binary. With
# any compiler a replay executable runs the target over its checked-in corpus
# as an ordinary test, so every build exercises the parser on hostile inputs.
# The harness compiles once, into <name>_harness, for both executables; the
# start-up and the replay driver compile once for all targets (kv_fuzzinit,
# kv_fuzzreplay, made by the first call).
function(kv_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET kv_fuzzinit)
    add_library(kv_fuzzinit OBJECT ${PROJECT_SOURCE_DIR}/fuzz/fuzzinit.cpp)
    add_library(kv_fuzzreplay OBJECT ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  add_library(${name}_harness OBJECT ${F_SOURCES})
  target_link_libraries(${name}_harness PRIVATE ${F_LIBS})
  add_executable(${name}_replay $<TARGET_OBJECTS:kv_fuzzreplay>)
  target_link_libraries(${name}_replay PRIVATE ${name}_harness kv_fuzzinit ${F_LIBS})
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${F_CORPUS})
  # A replay runs hundreds of inputs, some of them slow under the sanitizers:
  # started first, it does not run alone at the end of a parallel run.
  set_tests_properties(${name}_replay PROPERTIES COST 100)
  if(KV_FUZZ)
    # Every object is already instrumented (fuzzer-no-link); the link adds
    # libFuzzer's driver.
    add_executable(${name} $<TARGET_OBJECTS:kv_fuzzinit>)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${name}_harness ${F_LIBS})
  endif()
endfunction()

# kv_add_library(<name> SOURCES <files...> LIBS <targets...>)
# A static library of the framework or of the stand-in layer; every library
# is recorded so that the benchmark executable can link them all. Position
# independent, so that the shared deliverables can link them.
function(kv_add_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_link_libraries(${name} PUBLIC ${L_LIBS} Threads::Threads)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  set_property(GLOBAL APPEND PROPERTY KV_LIBRARIES ${name})
endfunction()

# kv_add_folder(<library> [DIRS <subfolders...>] LIBS <targets...>
#               [TEST_LIBS <targets...>] [REGISTER <function>])
# The usual shape of a folder: every .cpp but the *_test.cpp files, of the
# folder and of the subfolders named in DIRS, makes the static library; the
# *_test.cpp files of the folder make the test executable <library>_test, and
# those of each subfolder <library>_<subfolder>_test.
function(kv_add_folder name)
  cmake_parse_arguments(D "" "REGISTER" "DIRS;LIBS;TEST_LIBS" ${ARGN})
  set(all_sources "")
  foreach(dir "." ${D_DIRS})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
    if(tests)
      list(REMOVE_ITEM sources ${tests})
    endif()
    list(APPEND all_sources ${sources})
    if(dir STREQUAL ".")
      set(test_name ${name}_test)
    else()
      string(REPLACE "/" "_" sub ${dir})
      set(test_name ${name}_${sub}_test)
    endif()
    if(tests)
      set(tests_of_${test_name} ${tests})
      list(APPEND test_names ${test_name})
    endif()
  endforeach()
  if(all_sources)
    kv_add_library(${name} SOURCES ${all_sources} LIBS ${D_LIBS})
    set(self ${name})
  else()
    set(self "")
  endif()
  foreach(test_name IN LISTS test_names)
    kv_add_test(${test_name} SOURCES ${tests_of_${test_name}} LIBS ${self} ${D_LIBS} ${D_TEST_LIBS} REGISTER ${D_REGISTER})
  endforeach()
endfunction()

# A program that loads kvdrvgfx or kvdrvui (or another deliverable built over the
# engine) defines the engine stand-in and the simulated machine for it: these
# archives are linked whole and their symbols exported. One list, so that
# every such program gives the driver the same engine.
set(KV_ENGINE_ARCHIVES kvwingdi kvddifont kvgdi kvddi kvspool kvwin32)
function(kv_link_engine target)
  set(files "")
  foreach(lib IN LISTS KV_ENGINE_ARCHIVES)
    list(APPEND files $<TARGET_FILE:${lib}>)
  endforeach()
  target_link_libraries(${target} PRIVATE -Wl,--whole-archive ${files} -Wl,--no-whole-archive
                        Freetype::Freetype Fontconfig::Fontconfig PkgConfig::CAIRO ${CMAKE_DL_LIBS})
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(${target} ${KV_ENGINE_ARCHIVES})
endfunction()

# kv_add_transcripts(<prefix> HOST <target> LIBRARY <target>)
# Each testdata/<name>.script of the folder runs the host over the library
# on a fresh machine (cmake/transcript.cmake) and is compared with its
# hand-written <name>.expected, as the test <prefix>_<name>.
function(kv_add_transcripts prefix)
  cmake_parse_arguments(T "" "HOST;LIBRARY" "" ${ARGN})
  file(GLOB scripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testdata/*.script)
  foreach(script IN LISTS scripts)
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME ${prefix}_${name}
             COMMAND ${CMAKE_COMMAND} -DHOST=$<TARGET_FILE:${T_HOST}>
                     -DLIBRARY=$<TARGET_FILE:${T_LIBRARY}> -DSCRIPT=${script}
                     -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/testdata/${name}.expected
                     -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${name}
                     -P ${PROJECT_SOURCE_DIR}/cmake/transcript.cmake)
  endforeach()
endfunction()
