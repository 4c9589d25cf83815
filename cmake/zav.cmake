# Project-wide build conventions: warnings, the processor baseline,
# sanitizers, ccache and the helpers that add tests.

find_program(ZAV_CCACHE ccache)
if(ZAV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${ZAV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZAV_CCACHE})
endif()

# The baseline processor has SSSE3 and SSE4.1; AVX and AVX2 code lives in
# translation units of its own, compiled with those flags and chosen at run time.
add_compile_options(-Wall -Wextra -mssse3 -msse4.1)
# asio's own aligned allocation pairs aligned_alloc with a plain delete, which the
# address checker reports; the portable path is the same everywhere else.
# asio's implementation is compiled once, into zav_asio (platform/sockets), which
# every target links.
add_compile_definitions(ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_DISABLE_STD_ALIGNED_ALLOC
                        ASIO_SEPARATE_COMPILATION)

if(ZAV_SANITIZE)
  string(REPLACE "," ";" _zav_san_list "${ZAV_SANITIZE}")
  add_compile_options(-fsanitize=${ZAV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ZAV_SANITIZE})
  if(ZAV_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # asio's handler recycling uses a memory fence the thread checker does not
    # model; the compiler says so wherever a handler is instantiated.
    add_compile_options(-Wno-tsan)
  endif()
endif()

include_directories(${PROJECT_SOURCE_DIR})

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

if(ZAV_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
endif()

# In the sanitizer flavours the test programs share precompiled GoogleTest and
# standard headers: with the test bodies unoptimised, parsing those headers
# took half of each test file's compile time. A precompiled header serves only
# sources compiled with the flags it was made with, so a carrier target made
# here, before any directory adds flags of its own, builds it with the flags of
# the unoptimised test bodies. Optimised tests parse the headers themselves:
# g++ 12 loses the system-header status of code loaded from a precompiled
# header, and its optimiser then warns about the standard string's inlined
# copies, which it keeps quiet about otherwise.
option(ZAV_TEST_PCH "Precompile the headers that the unoptimised unit tests share" ON)
set(ZAV_TEST_PCH_HEADERS
    <gtest/gtest.h> <algorithm> <array> <atomic> <chrono> <cmath> <cstring>
    <filesystem> <mutex> <string> <thread> <vector>)
if(ZAV_BUILD_TESTS AND ZAV_TEST_PCH AND ZAV_SANITIZE)
  # A program, as the tests are, so that it is compiled as position-independent
  # executable code like them; built only for the tests that use its header.
  add_executable(zav_test_pch EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
  target_link_libraries(zav_test_pch PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_options(zav_test_pch PRIVATE -O0)
  target_precompile_headers(zav_test_pch PRIVATE ${ZAV_TEST_PCH_HEADERS})
  if(ZAV_CCACHE)
    # ccache caches a precompiled header, and the sources that use it, only
    # when told to ignore the header's macro and time stamps.
    set(ZAV_TEST_PCH_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${ZAV_CCACHE})
    set_target_properties(zav_test_pch PROPERTIES CXX_COMPILER_LAUNCHER "${ZAV_TEST_PCH_LAUNCHER}")
  endif()
endif()

# zav_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [TIMEOUT <s>]
#              [OPTIMISED])
# One test program per module area; CTest runs it as one test. In the sanitizer
# flavours test bodies are compiled without optimisation, unless OPTIMISED says
# that they do heavy work of their own (reference conversions over whole
# pictures).
function(zav_add_test)
  if(NOT ZAV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "OPTIMISED" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(ZAV_SANITIZE AND NOT T_OPTIMISED)
    # The sanitizers' instrumentation of the test bodies costs more to
    # optimise than the bodies cost to run; the code under test keeps the
    # flavour's optimisation.
    target_compile_options(${T_NAME} PRIVATE -O0)
    if(TARGET zav_test_pch)
      target_precompile_headers(${T_NAME} REUSE_FROM zav_test_pch)
      if(ZAV_TEST_PCH_LAUNCHER)
        set_target_properties(${T_NAME} PROPERTIES CXX_COMPILER_LAUNCHER "${ZAV_TEST_PCH_LAUNCHER}")
      endif()
    endif()
  endif()
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(_labels unit ${T_LABELS})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${_labels}" TIMEOUT ${T_TIMEOUT})
  if("tsan" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY ZAV_TSAN_TESTS ${T_NAME})
  endif()
endfunction()
