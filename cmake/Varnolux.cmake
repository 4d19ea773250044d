# Shared compile settings and helpers for libraries, tests, fuzz targets and benchmarks.
include(GoogleTest)

add_compile_options(-Wall -Wextra -Wno-unused-parameter -ffp-contract=off)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-fast-math)
endif()
# Sized deallocation (::operator delete(p, size)), which GCC enables for C++14 and later and clang before
# version 19 does not.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fsized-deallocation>)
endif()

if(VARNOLUX_STRICT)
  add_compile_options(-Wshadow -Werror)
endif()

# Debug information: as the build type gives it (full), line tables only (lines: enough for sanitizer
# reports and backtraces), or none. CI asks for less: it compiles and links noticeably faster.
set(VARNOLUX_DEBUG_INFO full CACHE STRING "Debug information: full, lines or none")
set_property(CACHE VARNOLUX_DEBUG_INFO PROPERTY STRINGS full lines none)
if(VARNOLUX_DEBUG_INFO STREQUAL "lines")
  add_compile_options(-g1)
elseif(VARNOLUX_DEBUG_INFO STREQUAL "none")
  add_compile_options(-g0)
elseif(NOT VARNOLUX_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "VARNOLUX_DEBUG_INFO must be full, lines or none, not '${VARNOLUX_DEBUG_INFO}'")
endif()

# Linker: mold, else lld, where the compiler can use them; GNU ld takes several times longer to link the
# Qt and OpenCASCADE programs and tests. VARNOLUX_LINKER names one (bfd, gold, lld, mold) or is empty.
include(CheckLinkerFlag)
set(VARNOLUX_LINKER "" CACHE STRING "Linker passed as -fuse-ld= (empty: mold or lld where available)")
if(VARNOLUX_LINKER)
  add_link_options(-fuse-ld=${VARNOLUX_LINKER})
else()
  foreach(ld mold lld)
    check_linker_flag(CXX -fuse-ld=${ld} VARNOLUX_HAS_LD_${ld})
    if(VARNOLUX_HAS_LD_${ld})
      add_link_options(-fuse-ld=${ld})
      break()
    endif()
  endforeach()
endif()

if(VARNOLUX_FUZZ)
  # Coverage for every library the fuzz targets reach; the targets add the libFuzzer main themselves.
  # Undefined behaviour stops the run like any other crash, so libFuzzer saves the input.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VARNOLUX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VARNOLUX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Unity builds of the test programs: each program's sources compile in batches, one translation unit per
# batch, so the headers they share (GoogleTest, Qt, the document) are read once per batch, not once per file.
# File-local names must then differ between the files of one program.
option(VARNOLUX_UNITY_TESTS "Compile each test program's sources in batches (unity build)" OFF)

# _varnolux_unity_batches(NAME SOURCES_VAR): replaces the C++ sources in the list SOURCES_VAR by batches of
# up to eight, each a generated file that includes them by their path relative to it. CMake's own unity
# files name the sources by absolute path, which would put the clone's folder into every object, so that a
# clone elsewhere missed the compiler cache. The sources stay in the program as headers, where moc still
# finds their Q_OBJECT classes. A program of one source is left as it is.
function(_varnolux_unity_batches name sources_var)
  set(cpp)
  set(rest)
  foreach(s IN LISTS ${sources_var})
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(abs MATCHES "\\.(cpp|cc|cxx)$")
      list(APPEND cpp ${abs})
    else()
      list(APPEND rest ${s})
    endif()
  endforeach()
  list(LENGTH cpp count)
  if(count LESS 2)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_unity)
  set(batches)
  set(content "")
  set(in_batch 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    list(GET cpp ${i} s)
    file(RELATIVE_PATH rel ${dir} ${s})
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL 8 OR i EQUAL last)
      list(LENGTH batches index)
      set(batch ${dir}/unity_${index}.cpp)
      # Written only when it changes, so that a new configure recompiles nothing.
      file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
      list(APPEND batches ${batch})
      set(content "")
      set(in_batch 0)
    endif()
  endforeach()
  set_source_files_properties(${cpp} PROPERTIES HEADER_FILE_ONLY ON)
  set(${sources_var} ${batches} ${cpp} ${rest} PARENT_SCOPE)
endfunction()

find_package(Threads REQUIRED)
# The tests need GoogleTest; without it the libraries and programs still build.
if(VARNOLUX_TESTS)
  find_package(GTest)
  if(NOT GTest_FOUND)
    message(WARNING "GoogleTest not found: the tests are not built (install libgtest-dev and libgmock-dev, "
                    "or configure with -DVARNOLUX_TESTS=OFF)")
    set(VARNOLUX_TESTS OFF)
  endif()
endif()

# varnolux_label_target(LABEL TARGET...): the targets that the tests of one area run. After every folder is
# added, varnolux_label_targets() makes one target tests_<area> per area that builds them (and what they
# depend on), so one area's tests can be built alone: `cmake --build build/tsan --target tests_qvtlink`.
function(varnolux_label_target label)
  set_property(GLOBAL APPEND PROPERTY VARNOLUX_LABELS ${label})
  set_property(GLOBAL APPEND PROPERTY VARNOLUX_LABEL_TARGETS_${label} ${ARGN})
endfunction()

function(varnolux_label_targets)
  get_property(labels GLOBAL PROPERTY VARNOLUX_LABELS)
  list(REMOVE_DUPLICATES labels)
  foreach(label IN LISTS labels)
    get_property(targets GLOBAL PROPERTY VARNOLUX_LABEL_TARGETS_${label})
    add_custom_target(tests_${label})
    add_dependencies(tests_${label} ${targets})
  endforeach()
  # Every area's tests: what `ctest` runs, and no more (CI builds this rather than everything).
  add_custom_target(all_tests)
  if(labels)
    list(TRANSFORM labels PREPEND tests_)
    add_dependencies(all_tests ${labels})
  endif()
  # Every fuzz target: what the fuzz flavour's tests run (CI builds this rather than everything).
  add_custom_target(all_fuzz)
  get_property(fuzz_targets GLOBAL PROPERTY VARNOLUX_FUZZ_TARGETS)
  if(fuzz_targets)
    add_dependencies(all_fuzz ${fuzz_targets})
  endif()
  # Every benchmark program (none where the benchmarks are not built): CI builds them without running them.
  add_custom_target(all_benchmarks)
  get_property(benchmarks GLOBAL PROPERTY VARNOLUX_BENCHMARKS)
  if(benchmarks)
    add_dependencies(all_benchmarks ${benchmarks})
  endif()
endfunction()

# What every test program shares, after cmake_parse_arguments(T ...) in the caller: LABEL is required,
# TIMEOUT defaults to 120 s; the executable of the sources, which reaches tests/ ("support/<Header>.h")
# and knows the source and build folders and the project's programs (support/BuildPaths.h), in its area's
# tests_<area> target.
macro(_varnolux_test_program helper name)
  if(NOT T_LABEL)
    message(FATAL_ERROR "${helper}(${name}): LABEL is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(sources ${T_SOURCES})
  if(VARNOLUX_UNITY_TESTS)
    _varnolux_unity_batches(${name} sources)
  endif()
  add_executable(${name} ${sources})
  if(VARNOLUX_UNITY_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a batch every source is an included file, where GCC warns of classes with file-local members
    # as it would in a header; here each such class stays in its own source.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE test_build_paths)
  varnolux_label_target(${T_LABEL} ${name})
endmacro()

# varnolux_test(NAME LABEL area SOURCES ... [LIBS ...] [ENVIRONMENT VAR=value ...] [TIMEOUT s])
# One GoogleTest executable; every test case becomes a ctest test carrying the area label.
function(varnolux_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  _varnolux_test_program(varnolux_test ${name})
  target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock Threads::Threads ${T_LIBS})
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
                       PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  # Set on the discovered tests once ctest has added them: gtest_discover_tests hands a list-valued
  # property on as separate words (only the first entry of ENVIRONMENT would reach the tests), and
  # mangles the brackets and spaces of a regular expression. A test that ends in GTEST_SKIP counts as
  # skipped, not passed: GoogleTest lists the skipped tests at its end (a child run of the program that
  # is killed never gets there).
  set(properties "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\] [0-9]+ tests?, listed below]==]")
  if(T_ENVIRONMENT)
    string(APPEND properties " ENVIRONMENT [==[${T_ENVIRONMENT}]==]")
  endif()
  set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${properties_file}
       "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ${properties})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
endfunction()

# varnolux_fuzz(NAME LABEL area SOURCES ... [LIBS ...] [CORPUS dir])
# The target defines LLVMFuzzerTestOneInput. With VARNOLUX_FUZZ (clang) it links libFuzzer, and its test
# fuzzes it from its seeds for VARNOLUX_FUZZ_SECONDS through scripts/fuzz.sh; otherwise it links a small
# driver that replays the seeds, and ctest runs that replay as a regression test.
set(VARNOLUX_FUZZ_SECONDS 5 CACHE STRING "Seconds each fuzz target's test fuzzes in the fuzz flavour")
function(varnolux_fuzz name)
  cmake_parse_arguments(F "" "LABEL;CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/fuzz/support)
  if(VARNOLUX_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  set_property(GLOBAL APPEND PROPERTY VARNOLUX_FUZZ_TARGETS ${name})
  if(F_CORPUS)
    if(VARNOLUX_FUZZ)
      add_test(NAME fuzz.${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz.sh ${name} ${VARNOLUX_FUZZ_SECONDS})
      set_tests_properties(fuzz.${name} PROPERTIES ENVIRONMENT VARNOLUX_FUZZ_BUILD=${CMAKE_BINARY_DIR})
    else()
      add_test(NAME fuzz.${name} COMMAND ${name} ${F_CORPUS})
      set_tests_properties(fuzz.${name} PROPERTIES ENVIRONMENT
                           LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/fuzz/third-party.lsan.supp)
    endif()
    varnolux_label_target(${F_LABEL} ${name})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS "${F_LABEL}" TIMEOUT 300)
    # scripts/fuzz.sh finds the seeds of a target here.
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-seeds/${name} "${F_CORPUS}\n")
  endif()
endfunction()

# varnolux_bench(NAME SOURCES ... [LIBS ...]): a Google Benchmark program with the shared summary
# (bench/support); never part of ctest.
function(varnolux_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark benchsupport test_build_paths Threads::Threads
                                        ${B_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set_property(GLOBAL APPEND PROPERTY VARNOLUX_BENCHMARKS ${name})
endfunction()

# varnolux_qt_test(NAME LABEL area SOURCES ... [LIBS ...] [XVFB] [WEBENGINE] [ENVIRONMENT VAR=value ...]
#                  [TIMEOUT s])
# One QtTest executable, registered with ctest as one test carrying the area label. Widgets run on
# Qt's offscreen platform; XVFB runs the test under `xvfb-run -a` on the xcb platform instead (needed
# wherever OpenGL or WebEngine is created: offscreen has no GL here). WEBENGINE also turns off
# Chromium's sandbox, which cannot run as root, and its GPU and network side work.
function(varnolux_qt_test name)
  cmake_parse_arguments(T "XVFB;WEBENGINE" "LABEL;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
  # Qt's test library puts the test's source and build folders into every object that links it (for
  # QFINDTESTDATA, which no test here uses); without them the objects are the same in every clone, and a
  # fresh clone takes them from the compiler cache.
  get_target_property(qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${qt_test_definitions}")
  _varnolux_test_program(varnolux_qt_test ${name})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE Qt6::Test Qt6::Widgets Threads::Threads ${T_LIBS})
  set(env ${T_ENVIRONMENT})
  if(T_XVFB)
    find_program(XVFB_RUN xvfb-run REQUIRED)
    add_test(NAME ${name} COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
    list(APPEND env QT_QPA_PLATFORM=xcb)
  else()
    add_test(NAME ${name} COMMAND ${name})
    list(APPEND env QT_QPA_PLATFORM=offscreen)
  endif()
  # Under the sanitizers, leaks and a mismatched delete inside Chromium and the graphics stack are
  # not the program's. Mesa's driver, loaded and unloaded at run time, leaves blocks that
  # LeakSanitizer cannot name, so tests on a display check memory errors but not leaks.
  list(APPEND env LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/qt-third-party.lsan.supp)
  if(T_XVFB)
    list(APPEND env ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:new_delete_type_mismatch=0)
  elseif(T_WEBENGINE)
    # intercept_tls_get_addr=0: see scripts/test.sh.
    list(APPEND env ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:new_delete_type_mismatch=0:intercept_tls_get_addr=0)
  endif()
  if(T_WEBENGINE)
    list(APPEND env QTWEBENGINE_DISABLE_SANDBOX=1
         "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-sandbox --disable-background-networking --disable-component-update --disable-sync")
  endif()
  list(APPEND env XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime)
  # No session bus: connecting fails at once, instead of D-Bus forking the many-threaded test to start
  # one (a child forked while a sanitizer's allocator lock is held can hang, and the test with it).
  list(APPEND env DBUS_SESSION_BUS_ADDRESS=unix:path=${CMAKE_BINARY_DIR}/no-session-bus)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/xdg-runtime)
  file(CHMOD ${CMAKE_BINARY_DIR}/xdg-runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  # A program whose every test function was skipped (QSKIP) counts as skipped, not passed.
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}"
                       SKIP_REGULAR_EXPRESSION "Totals: 0 passed, 0 failed, [1-9][0-9]* skipped")
endfunction()

# varnolux_build_paths(): the library test_build_paths (tests/support/BuildPaths.h), which tells tests and
# benchmarks where the source and build folders and the programs and libraries they start or load lie.
# The paths go into one generated source rather than into every test's compile definitions, so that
# the tests' objects are the same in every clone and the compiler cache serves them. Called once every
# target is defined; a program that starts or loads one of them names it in add_dependencies.
function(varnolux_build_paths)
  set(entries "")
  foreach(t IN ITEMS Kortabase Tavril regsvr plc-sim varnolux com_test_component program_start_peer)
    if(TARGET ${t})
      string(APPEND entries "    {\"${t}\", \"$<TARGET_FILE:${t}>\"},\n")
    endif()
  endforeach()
  set(VARNOLUX_TARGET_FILE_ENTRIES "${entries}")
  set(dir ${CMAKE_BINARY_DIR}/build_paths)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildPathsData.cpp.in ${dir}/BuildPathsData.cpp.in @ONLY)
  file(GENERATE OUTPUT ${dir}/BuildPathsData.cpp INPUT ${dir}/BuildPathsData.cpp.in)
  add_library(test_build_paths STATIC ${CMAKE_SOURCE_DIR}/tests/support/BuildPaths.cpp
                                      ${dir}/BuildPathsData.cpp)
  target_include_directories(test_build_paths PUBLIC ${CMAKE_SOURCE_DIR}/tests)
endfunction()
