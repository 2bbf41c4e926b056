# The level frame's tests put a hero of their own in the frame: the frame's
# call of update_player reaches the double of level_frame_test.cpp, whatever
# hero the core links.
set(ZEF_TEST_LIBS ${ZEF_SOFT_LIBS})
target_link_options(${name} PRIVATE -Wl,--wrap=_Z13update_playerv)
