# The shared hardware forms as the Direct3D programs link them.
set(ZEF_TEST_LIBS zef_core zef_flat zef_hw zef_d3d zef_movie zef_platform)
