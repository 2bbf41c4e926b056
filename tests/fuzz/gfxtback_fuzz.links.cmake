# The Glide back-end's modules ahead of game_soft's (as in tests/3dfx).
set(ZEF_FUZZ_LIBS zef_core zef_flat zef_glide zef_soft zef_movie zef_platform)
