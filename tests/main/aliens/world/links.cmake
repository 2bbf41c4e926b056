# The world commands' tests watch the arena traces, blasts, explosions, the
# player's damage, the screen flash, the arenas shown and the fly-by: every call of these in this program
# passes through the recorders of recorders_test.cpp, which hand it on to the
# real function (the flash only counted: these tests have no display).
set(ZEF_TEST_LIBS ${ZEF_SOFT_LIBS})
target_link_options(${name} PRIVATE
  -Wl,--wrap=_Z13trace_segmentPK6VectorS1_PK7BspNodePK8TriangleS1_PS_
  -Wl,--wrap=_Z18apply_blast_damagePK6VectorifiP5Alienii
  -Wl,--wrap=_Z15spawn_explosionP5ArenaPK6Vectorf
  -Wl,--wrap=_Z13damage_playeriPK6Vector
  -Wl,--wrap=_Z16damage_player_atif
  -Wl,--wrap=_Z12flash_screenii
  -Wl,--wrap=_Z10show_arenaP5Arena
  -Wl,--wrap=_Z15play_air_strikei)
