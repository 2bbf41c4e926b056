# game_d3d's link set: the positional sound layer, the joystick through the
# input devices and force feedback, with the Direct3D back-end. The 2D
# drawing the 3D sound screen does is recorded (fill_rect wrapped).
set(ZEF_TEST_LIBS ${ZEF_D3D_LIBS})
target_link_options(${name} PRIVATE -Wl,--wrap=_Z9fill_rectiiiii)
add_dependencies(${name} zef_fake_ff zef_fake_ff_nosim)
target_compile_definitions(${name} PRIVATE
  ZEF_FAKE_FF="${CMAKE_BINARY_DIR}/tests/fakeff/ZEF_FF.so"
  ZEF_FAKE_FF_NOSIM="${CMAKE_BINARY_DIR}/tests/fakeff_nosim/ZEF_FF.so")
# The text screens of force feedback's start are recorded instead of waiting
# for a key.
target_link_options(${name} PRIVATE -Wl,--wrap=_Z16show_text_screenPKc)
