# The Glide back-end with the hardware forms it shares (as in tests/3dfx).
set(ZEF_FUZZ_LIBS zef_core zef_flat zef_hw zef_glide zef_movie zef_platform)
