# The 3D core's tests draw into the recording back-end of tests/support:
# game_soft's dispatch and clipped-line ends run as they are, the fills and
# the texture store are recorded (the recorder comes ahead of game_soft's
# back-end in the link, whose own forms of those are then never taken).
set(ZEF_TEST_LIBS zef_core zef_flat zef_test_support zef_soft zef_movie zef_platform)
# The view object entries of aliens are watched on their way to the aliens'
# draw call-backs (tests/main/render/alien_draws.h).
target_link_options(${name} PRIVATE -Wl,--wrap=_Z10draw_alienP10ViewObject
  -Wl,--wrap=_Z17draw_sprite_alienP10ViewObject)
