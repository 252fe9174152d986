# The Windows build (cross-compiled with MinGW-w64, see mingw-w64.cmake):
# GoogleTest built from Debian's source, tests listed and run under Wine.
set(TALVIK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TALVIK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# (Its targets come as GTest::gtest and GTest::gtest_main.)
# The test programs are listed when ctest runs them (through the emulator,
# Wine), not while they are built.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
