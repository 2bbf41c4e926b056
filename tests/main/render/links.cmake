# The 3D core's tests draw into the recording back-end of tests/support:
# game_soft's dispatch and clipped-line ends are compiled in, the fills and
# the texture store are recorded.
set(ZEF_TEST_LIBS zef_core zef_test_support zef_platform)
target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/soft/clipdraw.cpp)
