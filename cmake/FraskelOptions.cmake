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
find_package(GTest QUIET)
include(GoogleTest OPTIONAL)
function(fraskel_add_gtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main fraskel_warnings)
    target_compile_definitions(${name} PRIVATE
        FRASKEL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
        FRASKEL_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        PROPERTIES ENVIRONMENT "FRASKEL_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()
