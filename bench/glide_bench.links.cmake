# The Glide program's back-end in place of game_soft's.
set(ZEF_BENCH_LIBS zef_core zef_flat zef_hw zef_glide zef_movie zef_platform)
