# The front end's tests watch the developer key F start a free fall without
# the fall's data: its call of start_fall reaches the double of
# options_test.cpp, which only enters the fall's game mode.
set(ZEF_TEST_LIBS ${ZEF_SOFT_LIBS})
target_link_options(${name} PRIVATE -Wl,--wrap=_Z10start_fallv)
