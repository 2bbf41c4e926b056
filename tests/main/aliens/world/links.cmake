# The planners' tests count (and may refuse) the arena segment traces: every
# call of trace_segment in this program passes through the counter of
# goto_test.cpp, which hands it on to the real trace.
set(ZEF_TEST_LIBS ${ZEF_SOFT_LIBS})
target_link_options(${name} PRIVATE -Wl,--wrap=_Z13trace_segmentPK6VectorS1_PK7BspNodePK8TriangleS1_PS_)
