# The texture store calls of the material lists are recorded (tests/support):
# the recorder comes ahead of game_soft's back-end in the link, whose empty
# forms are then never taken.
set(ZEF_TEST_LIBS zef_core zef_flat zef_test_support zef_soft zef_movie zef_platform)
