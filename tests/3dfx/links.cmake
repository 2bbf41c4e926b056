# The Glide back-end's modules come ahead of game_soft's back-end, which
# stands in for the display entry points the Glide program does not define.
set(ZEF_TEST_LIBS zef_core zef_flat zef_glide zef_soft zef_movie zef_platform)
