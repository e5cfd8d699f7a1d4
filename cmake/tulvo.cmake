# tulvo_package(<name> [DEPS <targets>...] [TEST_DEPS <targets>...]
#               [LAYER <prefix> <folders>...])
# Makes the library tulvo_<name> (alias tulvo::<name>) from the folder's
# sources and, when tests are on, the test program <name>_test from its
# *_test.cpp files. The folder is the current source directory.
# LAYER names the folders under internal/<prefix>/ the library's sources
# may include; the build fails on an include of any other.
function(tulvo_package name)
  cmake_parse_arguments(PKG "" "" "DEPS;TEST_DEPS;LAYER" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  # Built on their own by tulvo_plain_test.
  list(FILTER tests EXCLUDE REGEX "_plain_test\\.cpp$")
  set(target tulvo_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${PKG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${PKG_DEPS})
  endif()
  add_library(tulvo::${name} ALIAS ${target})
  if(PKG_LAYER AND sources)
    list(POP_FRONT PKG_LAYER prefix)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_includes.stamp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(FILTER headers EXCLUDE REGEX "_test\\.h$")
    add_custom_command(OUTPUT ${stamp}
      COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/check_includes.py ${stamp} ${prefix} ${PKG_LAYER} -- ${sources} ${headers}
      DEPENDS ${sources} ${headers} ${PROJECT_SOURCE_DIR}/scripts/check_includes.py
      COMMENT "Checking the includes of ${name}")
    add_custom_target(${name}_includes DEPENDS ${stamp})
    add_dependencies(${target} ${name}_includes)
  endif()
  if(TULVO_TESTS AND tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE ${target} ${PKG_TEST_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_test PRIVATE TULVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${name}_test DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# tulvo_program_test(<name> <sources>... PROGRAM <target> [DEPS <targets>...])
# A test program that drives a built executable; the executable's path
# reaches the test as TULVO_PROGRAM.
function(tulvo_program_test name)
  cmake_parse_arguments(T "" "PROGRAM" "DEPS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE TULVO_PROGRAM="$<TARGET_FILE:${T_PROGRAM}>"
                                             TULVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(${name} ${T_PROGRAM})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()

# tulvo_plain_test(<name> <sources>...)
# A test program built without the sanitizers, for a test of what they
# replace (glibc's allocator); the sources it tests are compiled into it.
function(tulvo_plain_test name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fno-sanitize=all)
  target_link_options(${name} PRIVATE -fno-sanitize=all)
  # Nor the sanitizers' default options every other program links.
  set_target_properties(${name} PROPERTIES LINK_LIBRARIES "")
  target_link_libraries(${name} PRIVATE GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()

# tulvo_embed(<target> <source.cpp> HEADER <include> NAMESPACE <ns>
#             FUNCTION <name> [ROOT <folder>] FILES <files>...)
# Builds the files' bytes into the target: cmake/embed.cmake writes the
# source, which defines the function the header declares. With ROOT the
# entries are named by their path under it, else by their base name.
function(tulvo_embed target source)
  cmake_parse_arguments(E "" "HEADER;NAMESPACE;FUNCTION;ROOT" "FILES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${source})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DHEADER=${E_HEADER} -DNAMESPACE=${E_NAMESPACE}
            -DFUNCTION=${E_FUNCTION} "-DFILES=${E_FILES}" "-DROOT=${E_ROOT}" -P ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${E_FILES} ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
    COMMENT "Building in the files of ${source}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
