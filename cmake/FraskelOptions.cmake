# Project-wide compile settings, applied to every target through fraskel_warnings.
add_library(fraskel_warnings INTERFACE)
if(MSVC)
    target_compile_options(fraskel_warnings INTERFACE /W4)
else()
    target_compile_options(fraskel_warnings INTERFACE -Wall -Wextra)
    if(FRASKEL_WERROR)
        target_compile_options(fraskel_warnings INTERFACE -Werror)
    endif()
endif()

if(FRASKEL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

# fraskel_add_gtest(name SOURCES ... LIBS ...): one test executable, its cases registered with ctest.
if(CMAKE_CROSSCOMPILING AND FRASKEL_BUILD_TESTS)
    # The system's GoogleTest binaries are for the build machine: build it from its sources with
    # the cross compiler instead (same GTest:: targets). Built only when a test links it.
    set(FRASKEL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    # GoogleTest's own build names its libraries GTest::gtest and GTest::gtest_main too.
    add_subdirectory(${FRASKEL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL SYSTEM)
elseif(FRASKEL_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)
function(fraskel_add_gtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} fraskel_test_common GTest::gtest GTest::gtest_main
        fraskel_warnings)
    target_compile_definitions(${name} PRIVATE
        FRASKEL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
        FRASKEL_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        PROPERTIES ENVIRONMENT "FRASKEL_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()
