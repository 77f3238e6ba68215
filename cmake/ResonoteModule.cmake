# resonote_module(NAME [DEPS dep...])
# One folder of the library: every .cpp in src/NAME becomes the static library
# resonote_NAME.
function(resonote_module name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
    set(target resonote_${name})
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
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
