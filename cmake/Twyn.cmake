# Helpers shared by every module.

# twyn_library(<target> DIRS <dir>... [EXCLUDE <regex>] DEPS <libs>...)
# One static library from every .cpp below the given folders, tests excluded.
function(twyn_library target)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/tests/")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# twyn_add_gtest(<target> SOURCES <files>... [CASES_PER_SHARD <n>] [RESOURCE_LOCK <name>])
# Registers a GoogleTest executable with CTest as whole processes: one test for a small executable,
# or a few shards (GoogleTest's GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX) for a big one, so that
# `ctest -j` keeps the cores busy without paying a sanitizer process start per case. The shard count
# follows the number of cases written in the sources (TWYN_TESTS_PER_SHARD each). A failing case is
# named in the output ("[  FAILED  ] Suite.Case"), which `ctest --output-on-failure` shows; a crash
# shows the last "[ RUN      ]" line. CASES_PER_SHARD overrides the shard size for an executable whose
# cases each take seconds (the two-host scripts), so that no single entry holds the run up;
# RESOURCE_LOCK keeps its shards from running at the same time as each other.
set(TWYN_TESTS_PER_SHARD 60 CACHE STRING "Test cases per CTest shard of a GoogleTest executable")
function(twyn_add_gtest target)
  cmake_parse_arguments(ARG "" "CASES_PER_SHARD;RESOURCE_LOCK" "SOURCES" ${ARGN})
  set(per_shard ${TWYN_TESTS_PER_SHARD})
  if(ARG_CASES_PER_SHARD)
    set(per_shard ${ARG_CASES_PER_SHARD})
  endif()
  # In a unity batch a test file's `using namespace platform;` would make GoogleTest's own
  # `testing` ambiguous with platform::testing in headers parsed after it: parse them first.
  set_target_properties(${target} PROPERTIES UNITY_BUILD_CODE_BEFORE_INCLUDE
    "#include <gmock/gmock.h>\n#include <gtest/gtest.h>")
  # Under ASan + UBSan the code under test (every library) is instrumented; the tests' own sources
  # need not be, and instrumenting them doubles their compile time, about half of the whole build.
  # The executables still link the sanitizers' runtimes, so what the libraries do is checked as before.
  if(TWYN_SANITIZE AND NOT TWYN_SANITIZE STREQUAL "thread" AND NOT TWYN_SANITIZE_TEST_SOURCES)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
  endif()
  set(cases 0)
  foreach(src IN LISTS ARG_SOURCES)
    file(STRINGS ${src} found REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
    list(LENGTH found n)
    math(EXPR cases "${cases} + ${n}")
  endforeach()
  math(EXPR shards "(${cases} + ${per_shard} - 1) / ${per_shard}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  # CTest starts the costliest tests first; without timings from an earlier run the case count is
  # the best guess.
  math(EXPR cost "${cases} / ${shards} + 1")
  if(shards EQUAL 1)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES COST ${cost}
      ENVIRONMENT "TWYN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  else()
    math(EXPR last "${shards} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${target}/${i} COMMAND ${target})
      set_tests_properties(${target}/${i} PROPERTIES COST ${cost}
        ENVIRONMENT "TWYN_SOURCE_DIR=${PROJECT_SOURCE_DIR};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
      if(ARG_RESOURCE_LOCK)
        # Their cases take seconds each and the shards run one after another: they go first.
        math(EXPR locked_cost "${cost} * 100")
        set_tests_properties(${target}/${i} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK} COST ${locked_cost})
      endif()
    endforeach()
  endif()
endfunction()

# twyn_tests(<target> DIR <dir> DEPS <libs>... [CASES_PER_SHARD <n>] [RESOURCE_LOCK <name>])
# One GoogleTest executable from <dir>/*.cpp, registered with CTest (see twyn_add_gtest).
function(twyn_tests target)
  if(NOT TWYN_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DIR;CASES_PER_SHARD;RESOURCE_LOCK" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} twyn_testsupport GTest::gtest GTest::gmock)
  twyn_add_gtest(${target} SOURCES ${sources} CASES_PER_SHARD ${ARG_CASES_PER_SHARD}
    RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
endfunction()
