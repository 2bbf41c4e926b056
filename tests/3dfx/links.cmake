# The Glide back-end alone: nothing of game_soft's is linked, so every entry
# point the core reaches must come from the hardware libraries.
set(ZEF_TEST_LIBS zef_core zef_flat zef_hw zef_glide zef_movie zef_platform)
