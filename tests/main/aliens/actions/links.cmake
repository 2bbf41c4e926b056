# The action tests put doubles of their own in place of the go-to movers,
# the detour planner, the probes and the orders between aliens, whatever
# forms the core links: the steering code's calls reach the recorders of
# actions_world.h.
set(ZEF_TEST_LIBS ${ZEF_SOFT_LIBS})
foreach(sym _Z12steer_walkerP5Alien _Z11steer_flyerP5Alien _Z11plan_detourP5Alien _Z13replan_detourP5Alien
            _Z12order_aliensP5AlieniPKviPKcj _Z17alien_sees_playerP5Alienff _Z11probe_floorP5Alienfff
            _Z10probe_wallP5Alienff)
  target_link_options(${name} PRIVATE -Wl,--wrap=${sym})
endforeach()
