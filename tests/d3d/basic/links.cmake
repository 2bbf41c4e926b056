# game_d3d_basic's link set: its own sound layer and the older device
# records, with the Direct3D back-end.
set(ZEF_TEST_LIBS ${ZEF_D3D_BASIC_LIBS})
