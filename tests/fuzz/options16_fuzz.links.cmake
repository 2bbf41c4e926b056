# The Direct3D programs' back-end with the hardware forms it shares.
set(ZEF_FUZZ_LIBS zef_core zef_flat zef_hw zef_d3d zef_movie zef_platform)
