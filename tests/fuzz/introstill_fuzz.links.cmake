# game_soft's back-end, and the hardware programs' 16-bit decoder after it.
set(ZEF_FUZZ_LIBS zef_core zef_flat zef_soft zef_movie zef_platform zef_hw)
