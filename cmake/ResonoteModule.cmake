# The layers of the program, from the bottom up. A module may include the
# headers of the modules it links and no others: every module's headers are
# reached through an include root of its own in the build tree, a folder that
# holds nothing but a link named after the module to src/NAME. So
# `#include "core/converter.h"` resolves only in targets that link
# resonote_core, and an include against the layers fails to build
# (scripts/check_layers lists the graph and names such an include).

# resonote_include_root(TARGET SCOPE FOLDER)
# Adds the include root of src/FOLDER to TARGET with SCOPE (PUBLIC, PRIVATE or
# INTERFACE).
function(resonote_include_root target scope folder)
    set(root ${PROJECT_BINARY_DIR}/include_roots/${folder})
    if(NOT IS_SYMLINK ${root}/${folder})
        file(MAKE_DIRECTORY ${root})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} ${scope} ${root})
endfunction()

# resonote_module(NAME [HEADER_ONLY] [DEPS dep...])
# One folder of the library: every .cpp in src/NAME becomes the static library
# resonote_NAME (an interface library when HEADER_ONLY), which links DEPS.
function(resonote_module name)
    cmake_parse_arguments(ARG "HEADER_ONLY" "" "DEPS" ${ARGN})
    set(target resonote_${name})
    if(ARG_HEADER_ONLY)
        add_library(${target} INTERFACE)
        resonote_include_root(${target} INTERFACE ${name})
        target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
        add_library(${target} STATIC ${sources})
        resonote_include_root(${target} PUBLIC ${name})
        target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    endif()
endfunction()

# resonote_add_test(NAME SOURCES... LIBS lib...)
# A GoogleTest executable registered with CTest. Tests find their fixtures
# through the compile definitions below.
function(resonote_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
        RESONOTE_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        RESONOTE_SHARED_TUNES_DIR="${RESONOTE_SHARED_TUNES_DIR}"
        RESONOTE_EXAMPLES_DIR="${RESONOTE_EXAMPLES_DIR}"
        RESONOTE_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
        RESONOTE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
