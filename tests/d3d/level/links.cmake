# The Direct3D programs' back-end alone, with the calls of the level frame
# watched on their way (levelframe_test.cpp): each watcher notes
# the call and passes it on to the real function.
set(ZEF_TEST_LIBS zef_core zef_flat zef_hw zef_d3d zef_movie zef_platform)
foreach(symbol _Z15draw_backgroundPK10ViewOriginPK8ViewSize _Z14begin_3d_framev _Z12end_3d_framev
        _Z10draw_arenaP5Arena _Z16draw_inset_viewsi _Z15draw_scope_lensv _Z17draw_screen_flashv
        _Z18draw_inventory_barv _Z13set_eye_shifti _Z8draw_hudv _Z17unpack_rle_screenPKh)
  target_link_options(${name} PRIVATE -Wl,--wrap=${symbol})
endforeach()
