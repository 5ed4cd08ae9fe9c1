# quorle_library(NAME SOURCES dir [TESTS dir] DEPS ...): a static library of every .cpp under the sources
# folder outside tests/. Tests: TESTS/*_test.cpp form NAME_tests (label unit) and TESTS/integration/*_test.cpp
# form NAME_integration_tests (label integration); TESTS/support/*.cpp is shared test code.
set(QUORLE_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 at -O2 reports moves of variants holding shared pointers (inside std::unexpected) as reads of
    # uninitialised memory; the sanitizer builds check that for real.
    list(APPEND QUORLE_WARNINGS -Wno-maybe-uninitialized)
endif()

function(quorle_library name)
    cmake_parse_arguments(L "" "SOURCES;TESTS" "DEPS" ${ARGN})
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${L_SOURCES}/*.cpp")
    list(FILTER _sources EXCLUDE REGEX "/tests/")
    if(_sources)
        add_library(${name} STATIC ${_sources})
        target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
        target_compile_options(${name} PRIVATE ${QUORLE_WARNINGS})
        target_link_libraries(${name} PUBLIC ${L_DEPS})
    else()
        # Nothing built here yet: the target exists so that its users link already.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}")
        target_link_libraries(${name} INTERFACE ${L_DEPS})
    endif()
    if(L_TESTS)
        file(GLOB _support CONFIGURE_DEPENDS "${L_TESTS}/support/*.cpp")
        quorle_test_executable(${name}_tests "${L_TESTS}" unit ${name} "${_support}")
        quorle_test_executable(${name}_integration_tests "${L_TESTS}/integration" integration ${name} "${_support}")
    endif()
endfunction()

function(quorle_test_executable exe dir label lib support)
    file(GLOB _tests CONFIGURE_DEPENDS "${dir}/*_test.cpp")
    if(NOT _tests)
        return()
    endif()
    add_executable(${exe} ${_tests} ${support})
    target_compile_options(${exe} PRIVATE ${QUORLE_WARNINGS})
    target_include_directories(${exe} PRIVATE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${exe} PRIVATE ${lib} GTest::gtest GTest::gmock GTest::gtest_main)
    include(GoogleTest)
    gtest_discover_tests(${exe} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
endfunction()
